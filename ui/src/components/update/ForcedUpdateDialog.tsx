import { useTranslation } from 'react-i18next';
import { INCOMPLETE_UPDATE_MARKER, isBusy, type UpdateFlowState } from '../../update/flow';
import { MaterialIcon } from '../icons';
import { FlowProgress } from './FlowProgress';
import { ReleaseNotesList } from './ReleaseNotesList';
import './UpdateDialogLayer.css';
import './ForcedUpdateDialog.css';

export interface ForcedUpdateDialogProps {
  version?: string;
  changelog?: string[];
  flow: UpdateFlowState;
  onStartUpdate: () => void;
}

/** An update the app cannot be used without: no way to close it, only to update. */
export function ForcedUpdateDialog(props: ForcedUpdateDialogProps) {
  const { flow } = props;
  const incomplete = flow.status === 'failed' && (flow.errorMessage ?? '').includes(INCOMPLETE_UPDATE_MARKER);
  return incomplete ? <IncompleteUpdateCard {...props} /> : <ForcedUpdateCard {...props} />;
}

function ForcedUpdateCard({ version, changelog, flow, onStartUpdate }: ForcedUpdateDialogProps) {
  const { t } = useTranslation();
  const busy = isBusy(flow);
  return (
    <div className="update-layer" data-testid="force-modal" data-status={flow.status}>
      <div className="modal-backdrop modal-backdrop--blur4" aria-hidden="true" />
      <div className="forced-update" role="alertdialog" aria-modal="true" aria-labelledby="forced-update-title">
        <header className="forced-update__header">
          <div className="forced-update__disc">
            <MaterialIcon name="security" filled size={36} />
          </div>
          <h2 id="forced-update-title" className="forced-update__title">
            {t('update.force_title')}
          </h2>
          <p className="forced-update__subtitle">{version ? `Version ${version}` : t('update.force_subtitle')}</p>
        </header>
        <div className="forced-update__body">
          <div className="forced-update__notes">
            <h3 className="forced-update__notes-title">{t('update.changelog_title')}</h3>
            <ReleaseNotesList notes={changelog} variant="forced" />
          </div>
          <FlowProgress flow={flow} variant="force" />
          <button type="button" className="forced-update__button" disabled={busy} onClick={onStartUpdate}>
            <MaterialIcon name="system_update" size={20} />
            {t('update.now')}
          </button>
        </div>
        <footer className="forced-update__footer">Critical Security Deployment • Pastelo</footer>
      </div>
    </div>
  );
}

/** The forced update failed because its information (digest, address) is incomplete. */
function IncompleteUpdateCard({ flow, onStartUpdate }: ForcedUpdateDialogProps) {
  const { t } = useTranslation();
  return (
    <div className="update-layer" data-testid="force-error-modal" data-status={flow.status}>
      <div className="modal-backdrop modal-backdrop--faint" aria-hidden="true" />
      <div className="forced-update-error" role="alertdialog" aria-modal="true" aria-labelledby="forced-update-error-title">
        <div className="forced-update-error__strip" />
        <div className="forced-update-error__body">
          <div className="forced-update-error__disc">
            <MaterialIcon name="warning" size={36} />
          </div>
          <h2 id="forced-update-error-title" className="forced-update-error__title">
            {t('update.force_error_title')}
          </h2>
          <p className="forced-update-error__text">
            {flow.errorMessage || t('update.force_error_subtitle')}
            <span className="forced-update-error__code">ERR_SHA256_HASH_MISSING</span>
          </p>
          <button type="button" className="forced-update-error__button" onClick={onStartUpdate}>
            <MaterialIcon name="refresh" size={20} />
            {t('update.retry')}
          </button>
        </div>
        <footer className="forced-update-error__footer">Pastelo Desktop</footer>
      </div>
    </div>
  );
}
