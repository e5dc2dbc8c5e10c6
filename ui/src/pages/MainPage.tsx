import { useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { GearIcon } from '../components/icons';
import { Loading } from '../components/Loading';
import { SettingsPanel } from '../components/settings/SettingsPanel';
import { Toast } from '../components/Toast';
import { PAGE_ORDER, useBlurFromAbove } from '../modal/blurBehind';
import { setHomeFocus } from '../modal/focus';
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
  // Focus goes to the gear when a layer closes that nothing on the page had opened.
  const gearRef = useRef<HTMLButtonElement>(null);
  useLayoutEffect(() => {
    setHomeFocus(gearRef.current);
    return () => setHomeFocus(null);
  }, []);
  // Only the page's own content: the panel and the notices beside it stay sharp.
  const blurred = useBlurFromAbove(PAGE_ORDER);

  return (
    <>
      {/* Behind the open panel, the page can be neither reached nor read. */}
      <main className="main-page" inert={settingsOpen} style={blurred}>
        {/* The page shows no title of its own; screen readers still get one. */}
        <h1 className="visually-hidden">{t('common.app_name')}</h1>
        <button
          ref={gearRef}
          type="button"
          className="main-page__gear"
          aria-label={t('settings.label')}
          onClick={() => setSettingsOpen(true)}
        >
          <GearIcon size={18} />
        </button>
        <Loading variant="spinner" />
        <p className="main-page__notice">{t('common.workspace_upgrading', '工作台即将升级')}</p>
      </main>
      <SettingsPanel
        isOpen={settingsOpen}
        onClose={() => setSettingsOpen(false)}
        onNotify={notify}
        onCheckUpdate={onCheckUpdate}
        isCheckingUpdate={isCheckingUpdate}
      />
      {/* The panel's notices centre beside it, clear of its title. */}
      <div className={settingsOpen ? 'main-page__notices main-page__notices--beside-panel' : 'main-page__notices'}>
        {notice && (
          <Toast key={notice.id} message={notice.message} type={notice.type} isVisible onClose={() => dismiss(notice.id)} />
        )}
      </div>
    </>
  );
}
