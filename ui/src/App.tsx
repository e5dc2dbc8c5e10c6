import { useEffect, useState } from 'react';
import { HashRouter } from 'react-router-dom';
import { loadConfig } from './api';
import { AppRoutes } from './AppRoutes';
import { BootScreen } from './BootScreen';
import { UpdateDialogLayer } from './components/update/UpdateDialogLayer';
import { useWhenIdle } from './hooks/useWhenIdle';
import { preloadChunks } from './lazy/chunks';
import { useUpdateController } from './update/useUpdateController';

export function App() {
  const [booting, setBooting] = useState(true);
  const [dismissedVersion, setDismissedVersion] = useState<string>();
  const update = useUpdateController(booting, dismissedVersion, setDismissedVersion);
  // The first screen needs none of them; fetched while idle, they open without a wait.
  useWhenIdle(!booting, () => {
    preloadChunks().catch(() => {
      // Each loads again on first use.
    });
  });

  useEffect(() => {
    let mounted = true;
    loadConfig({})
      .then(
        ({ data }) => {
          if (mounted && data.dismissed_version) setDismissedVersion(data.dismissed_version);
        },
        () => {
          // Without the stored configuration no version counts as skipped.
        },
      )
      .finally(() => {
        if (mounted) setBooting(false);
      });
    return () => {
      mounted = false;
    };
  }, []);

  if (booting) return <BootScreen />;
  return (
    <HashRouter future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
      <UpdateDialogLayer {...update.dialogs} />
      <AppRoutes onCheckUpdate={update.onCheckUpdate} isCheckingUpdate={update.isCheckingUpdate} />
    </HashRouter>
  );
}
