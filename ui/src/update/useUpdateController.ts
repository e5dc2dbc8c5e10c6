import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  checkUpdate,
  clearPostUpdateChangelog,
  failureReason,
  IpcException,
  onPostUpdateChangelog,
  onUpdateProgress,
  saveDismissedVersion,
  startUpdate,
} from '../api';
import type { FailureReason, ReceivedChangelog, ReceivedCheckUpdate, ReceivedUpdateProgress } from '../api/types';
import { type CheckUpdateOutcome, IDLE_FLOW, normalizeUpdateStatus, type UpdateFlowState, wantsUpdate } from './flow';

/** A failure's text, and its reason when it has one (an absent field stays absent). */
function failedFlowFields(errorMessage: string, reason: FailureReason | undefined): Pick<UpdateFlowState, 'errorMessage' | 'reason'> {
  return reason ? { errorMessage, reason } : { errorMessage };
}

/** An event subscription of the client: it hands each payload to the callback and resolves with its end. */
type Listen<P> = (callback: (payload: P) => void) => Promise<() => void>;

/**
 * Listens to an event while mounted, renewed whenever `listen` or `onEvent` changes; an end
 * that arrives after unmount is called at once.
 */
function useSubscription<P>(listen: Listen<P>, onEvent: (payload: P) => void) {
  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | undefined;
    listen(onEvent).then(
      (stop) => {
        if (active) unlisten = stop;
        else stop();
      },
      () => {
        // Without the subscription the page simply receives no such events.
      },
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [listen, onEvent]);
}

export function useUpdateController(booting: boolean, dismissedVersion: string | undefined, setDismissedVersion: (v: string) => void) {
  const { t, i18n } = useTranslation();
  const [isCheckingUpdate, setIsCheckingUpdate] = useState(false);
  const [updateInfo, setUpdateInfo] = useState<ReceivedCheckUpdate>();
  const [isUpdateModalOpen, setIsUpdateModalOpen] = useState(false);
  const [updateFlow, setUpdateFlow] = useState<UpdateFlowState>(IDLE_FLOW);
  const [isPostUpdateModalOpen, setIsPostUpdateModalOpen] = useState(false);
  const [postUpdateInfo, setPostUpdateInfo] = useState<ReceivedChangelog>();
  const startupCheckDone = useRef(false);

  // Renewed with the language (t changes with it), so the fallback failure text follows it.
  const showProgress = useCallback(
    (payload: ReceivedUpdateProgress) => {
      const status = normalizeUpdateStatus(payload.status);
      setUpdateFlow({
        status,
        progress: payload.progress ?? 0,
        ...(status === 'failed' ? failedFlowFields(payload.error_message || t('update.failed'), failureReason(payload.error_reason)) : {}),
      });
    },
    [t],
  );
  useSubscription(onUpdateProgress, showProgress);

  const showNotes = useCallback((payload: ReceivedChangelog) => {
    setPostUpdateInfo(payload);
    setIsPostUpdateModalOpen(true);
  }, []);
  useSubscription(onPostUpdateChangelog, showNotes);

  /** Opens a dialog when the answer asks for one; says whether it did. */
  const offer = useCallback(
    (data: ReceivedCheckUpdate) => {
      if (!wantsUpdate(data, dismissedVersion)) return false;
      setUpdateInfo(data);
      setUpdateFlow(IDLE_FLOW);
      setIsUpdateModalOpen(true);
      return true;
    },
    [dismissedVersion],
  );

  useEffect(() => {
    if (booting || startupCheckDone.current) return;
    startupCheckDone.current = true;
    checkUpdate().then(
      (reply) => offer(reply.data),
      () => {
        // A failing start-up check is silent.
      },
    );
  }, [booting, offer]);

  const onCheckUpdate = useCallback(async (): Promise<CheckUpdateOutcome> => {
    setIsCheckingUpdate(true);
    let reply;
    try {
      reply = await checkUpdate();
    } catch {
      return { status: 'error' };
    } finally {
      setIsCheckingUpdate(false);
    }
    return { status: offer(reply.data) ? 'update_available' : 'no_update' };
  }, [offer]);

  const onStartUpdate = useCallback(async () => {
    setUpdateFlow({ status: 'downloading', progress: 0 });
    try {
      await startUpdate();
    } catch (error) {
      const refused = error instanceof IpcException;
      setUpdateFlow({
        status: 'failed',
        progress: 0,
        ...failedFlowFields(refused ? error.message : i18n.t('errors.update.failed'), refused ? error.reason : undefined),
      });
    }
  }, [i18n]);

  const onSkipVersion = useCallback(() => {
    const version = updateInfo?.version;
    if (version && updateInfo?.force !== true) {
      saveDismissedVersion(version).then(
        () => setDismissedVersion(version),
        () => {
          // The same version is simply offered again at the next check.
        },
      );
    }
    setIsUpdateModalOpen(false);
    setUpdateInfo(undefined);
    setUpdateFlow(IDLE_FLOW);
  }, [updateInfo, setDismissedVersion]);

  const onClosePostUpdate = useCallback(() => {
    clearPostUpdateChangelog().catch(() => {
      // The notes are closed either way.
    });
    setPostUpdateInfo(undefined);
    setIsPostUpdateModalOpen(false);
  }, []);

  return {
    isCheckingUpdate,
    onCheckUpdate,
    dialogs: {
      isUpdateModalOpen,
      updateInfo,
      updateFlow,
      isPostUpdateModalOpen,
      postUpdateInfo,
      onSkipVersion,
      onStartUpdate,
      onClosePostUpdate,
    },
  };
}
