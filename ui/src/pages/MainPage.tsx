import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { GearIcon } from '../components/icons';
import { Loading } from '../components/Loading';
import { SettingsPanel } from '../components/settings/SettingsPanel';
import { Toast } from '../components/Toast';
import { useNotice } from '../notices/useNotice';
import type { CheckUpdateOutcome } from '../update/flow';
import './MainPage.css';

export interface MainPageProps {
  onCheckUpdate: () => Promise<CheckUpdateOutcome>;
  isCheckingUpdate: boolean;
}

export function MainPage({ onCheckUpdate, isCheckingUpdate }: MainPageProps) {
  const { t } = useTranslation();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const { notice, notify, dismiss } = useNotice();

  return (
    <main className="main-page">
      <button
        type="button"
        className="main-page__gear"
        aria-label={t('settings.label')}
        onClick={() => setSettingsOpen(true)}
      >
        <GearIcon size={18} />
      </button>
      <Loading variant="spinner" />
      <p className="main-page__notice">{t('common.workspace_upgrading', '工作台即将升级')}</p>
      <SettingsPanel
        isOpen={settingsOpen}
        onClose={() => setSettingsOpen(false)}
        onNotify={notify}
        onCheckUpdate={onCheckUpdate}
        isCheckingUpdate={isCheckingUpdate}
      />
      {notice && (
        <Toast key={notice.id} message={notice.message} type={notice.type} isVisible onClose={() => dismiss(notice.id)} />
      )}
    </main>
  );
}
