import { useTranslation } from 'react-i18next';
import { formatVersionLabel, isBusy, type UpdateFlowState } from '../../update/flow';
import { MaterialIcon } from '../icons';
import { FlowProgress } from './FlowProgress';
import './UpdateDialog.css';

export interface UpdateDialogProps {
  isOpen: boolean;
  version?: string;
  changelog?: string[];
  flow: UpdateFlowState;
  onClose: () => void;
  onSkipVersion: () => void;
  onConfirm: () => void;
  onRetry: () => void;
}

/** The optional update: update now, or skip this version. */
export function UpdateDialog({ isOpen, version, changelog, flow, onClose, onSkipVersion, onConfirm, onRetry }: UpdateDialogProps) {
  const { t } = useTranslation();
  if (!isOpen) return null;
  const busy = isBusy(flow);
  const failed = flow.status === 'failed';
  const notes = changelog ?? [];
  // Nothing leaves the dialog while an update runs.
  const unlessBusy = (action: () => void) => () => {
    if (!busy) action();
  };

  return (
    <div className="update-layer" data-testid="update-dialog" data-status={flow.status}>
      <div className="update-dialog__backdrop" onClick={unlessBusy(onClose)} aria-hidden="true" data-testid="update-backdrop" />
      <div className="update-dialog" role="dialog" aria-modal="true" aria-labelledby="update-dialog-title">
        <header className="update-dialog__header">
          <div className="update-dialog__tile">
            <MaterialIcon name="system_update" size={36} />
          </div>
          <h2 id="update-dialog-title" className="update-dialog__title">
            {t('update.ready_title')}
          </h2>
          <p className="update-dialog__version">{formatVersionLabel(version)}</p>
        </header>

        <div className="update-dialog__section">
          <div className="update-dialog__notes">
            <h3 className="update-dialog__notes-title">{t('update.changelog_title')}</h3>
            <ul className="update-dialog__list whimsical-scroll">
              {notes.length === 0 ? (
                <li className="update-dialog__item">{t('update.changelog_empty')}</li>
              ) : (
                notes.map((note, index) => (
                  <li key={index} className="update-dialog__item">
                    <MaterialIcon name="check_circle" filled size={14} className="update-dialog__check" />
                    <span>{note}</span>
                  </li>
                ))
              )}
            </ul>
          </div>
          <FlowProgress flow={flow} variant="optional" />
          {failed && (
            <div className="update-dialog__error" role="alert">
              {flow.errorMessage || t('update.failed')}
            </div>
          )}
        </div>

        <div className="update-dialog__actions">
          <button type="button" className="update-dialog__primary" disabled={busy} onClick={failed ? onRetry : onConfirm}>
            <MaterialIcon name={failed ? 'refresh' : 'rocket_launch'} size={20} />
            {failed ? t('update.retry') : t('update.now')}
          </button>
          <button type="button" className="update-dialog__secondary" disabled={busy} onClick={unlessBusy(onSkipVersion)}>
            {t('update.skip_version')}
          </button>
        </div>
      </div>
    </div>
  );
}

