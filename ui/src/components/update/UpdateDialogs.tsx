import { useLocation } from 'react-router-dom';
import type { ReceivedChangelog, ReceivedCheckUpdate } from '../../api/types';
import { IDLE_FLOW, type UpdateFlowState } from '../../update/flow';
import { UpdateDialog } from './UpdateDialog';
import { UpdateModal } from './UpdateModal';

export interface UpdateDialogsProps {
  isUpdateModalOpen: boolean;
  updateInfo?: ReceivedCheckUpdate;
  updateFlow: UpdateFlowState;
  isPostUpdateModalOpen: boolean;
  postUpdateInfo?: ReceivedChangelog;
  onSkipVersion: () => void;
  onStartUpdate: () => void;
  onClosePostUpdate: () => void;
}

/** The dialog layer; it belongs to the main page only. */
export function UpdateDialogs(props: UpdateDialogsProps) {
  const { pathname } = useLocation();
  if (pathname !== '/main') return null;
  const { isUpdateModalOpen, updateInfo, updateFlow, isPostUpdateModalOpen, postUpdateInfo } = props;
  const offered = isUpdateModalOpen && updateInfo?.has_update === true && updateInfo.force === false;
  const required = isUpdateModalOpen && updateInfo?.force === true;
  return (
    <>
      {offered && (
        <UpdateDialog
          isOpen
          version={updateInfo.version}
          changelog={updateInfo.changelog}
          flow={updateFlow}
          onClose={props.onSkipVersion}
          onSkipVersion={props.onSkipVersion}
          onConfirm={props.onStartUpdate}
          onRetry={props.onStartUpdate}
        />
      )}
      {required && (
        <UpdateModal
          isOpen
          mode="force"
          version={updateInfo.version}
          changelog={updateInfo.changelog}
          flow={updateFlow}
          onConfirm={props.onStartUpdate}
          onRetry={props.onStartUpdate}
        />
      )}
      {isPostUpdateModalOpen && (
        <UpdateModal
          isOpen
          mode="post-update"
          version={postUpdateInfo?.version}
          changelog={postUpdateInfo?.changelog}
          flow={IDLE_FLOW}
          onConfirm={props.onClosePostUpdate}
          onRetry={props.onClosePostUpdate}
          onClose={props.onClosePostUpdate}
        />
      )}
    </>
  );
}
