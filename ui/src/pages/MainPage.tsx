import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { GearIcon } from '../components/icons';
import { Loading } from '../components/Loading';
import { type CheckUpdateOutcome, SettingsPanel } from '../components/SettingsPanel';
import { type NoticeType, Toast } from '../components/Toast';
import './MainPage.css';

export interface MainPageProps {
  onCheckUpdate: () => Promise<CheckUpdateOutcome>;
  isCheckingUpdate: boolean;
}

interface Notice {
  id: number;
  message: string;
  type: NoticeType;
}

export function MainPage({ onCheckUpdate, isCheckingUpdate }: MainPageProps) {
  const { t } = useTranslation();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [notice, setNotice] = useState<Notice>();
  const nextNoticeId = useRef(0);

  const notify = useCallback((message: string, type: NoticeType) => {
    nextNoticeId.current += 1;
    setNotice({ id: nextNoticeId.current, message, type });
  }, []);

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
        // A new notice gets a new Toast, so its time starts afresh.
        <Toast
          key={notice.id}
          message={notice.message}
          type={notice.type}
          isVisible
          onClose={() => setNotice((current) => (current?.id === notice.id ? undefined : current))}
        />
      )}
    </main>
  );
}
