import { Suspense } from 'react';
import { useLocation } from 'react-router-dom';
import type { ReceivedChangelog, ReceivedCheckUpdate } from '../../api/types';
import { updateDialogsChunk } from '../../lazy/chunks';
import type { UpdateFlowState } from '../../update/flow';

const OptionalUpdateDialog = updateDialogsChunk.component((module) => module.OptionalUpdateDialog);
const ForcedUpdateDialog = updateDialogsChunk.component((module) => module.ForcedUpdateDialog);
const ReleaseNotesDialog = updateDialogsChunk.component((module) => module.ReleaseNotesDialog);

export interface UpdateDialogLayerProps {
  isUpdateModalOpen: boolean;
  updateInfo?: ReceivedCheckUpdate;
  updateFlow: UpdateFlowState;
  isPostUpdateModalOpen: boolean;
  postUpdateInfo?: ReceivedChangelog;
  onSkipVersion: () => void;
  onStartUpdate: () => void;
  onClosePostUpdate: () => void;
}

/**
 * Picks the update dialogs that are open; it belongs to the main page only. Drawn in this
 * order, so the release notes lie on top of an offer that arrives with them.
 */
export function UpdateDialogLayer(props: UpdateDialogLayerProps) {
  const { pathname } = useLocation();
  if (pathname !== '/main') return null;
  const { isUpdateModalOpen, updateInfo, updateFlow, isPostUpdateModalOpen, postUpdateInfo } = props;
  const offered = isUpdateModalOpen && updateInfo?.has_update === true && updateInfo.force === false;
  const required = isUpdateModalOpen && updateInfo?.force === true;
  return (
    <Suspense fallback={null}>
      {offered && (
        <OptionalUpdateDialog
          version={updateInfo.version}
          changelog={updateInfo.changelog}
          flow={updateFlow}
          onStartUpdate={props.onStartUpdate}
          onSkipVersion={props.onSkipVersion}
        />
      )}
      {required && (
        <ForcedUpdateDialog
          version={updateInfo.version}
          changelog={updateInfo.changelog}
          flow={updateFlow}
          onStartUpdate={props.onStartUpdate}
        />
      )}
      {isPostUpdateModalOpen && (
        <ReleaseNotesDialog
          version={postUpdateInfo?.version}
          changelog={postUpdateInfo?.changelog}
          onClose={props.onClosePostUpdate}
        />
      )}
    </Suspense>
  );
}
