import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { MODAL_ORDER } from '../../modal/modalStack';
import { failureText, formatVersionLabel, isBusy, type UpdateFlowState } from '../../update/flow';
import { ActionButton } from '../ActionButton';
import { MaterialIcon } from '../icons';
import { FlowProgress } from './FlowProgress';
import { ReleaseNotesList } from './ReleaseNotesList';
import { UpdateDialogFrame } from './UpdateDialogFrame';
import './OptionalUpdateDialog.css';

export interface OptionalUpdateDialogProps {
  version?: string;
  changelog?: string[];
  flow: UpdateFlowState;
  onStartUpdate: () => void;
  onSkipVersion: () => void;
}

/** An update the user may take now or skip; there is no way out that does neither. */
export function OptionalUpdateDialog({ version, changelog, flow, onStartUpdate, onSkipVersion }: OptionalUpdateDialogProps) {
  const { t } = useTranslation();
  const mainAction = useRef<HTMLButtonElement>(null);
  const busy = isBusy(flow);
  const failed = flow.status === 'failed';
  const versionLabel = formatVersionLabel(version);
  // Nothing leaves the dialog while an update runs.
  const skipUnlessBusy = () => {
    if (!busy) onSkipVersion();
  };

  return (
    <UpdateDialogFrame
      testId="update-dialog"
      status={flow.status}
      order={MODAL_ORDER.optionalUpdate}
      labelledBy="optional-update-title"
      backdrop="blur4"
      backdropTestId="update-backdrop"
      onDismiss={skipUnlessBusy}
      mainAction={mainAction}
      focusKey={busy}
    >
      <div className="update-card optional-update">
        <header className="update-card__fixed update-card__header optional-update__header">
          <div className="update-card__emblem optional-update__tile">
            <MaterialIcon name="system_update" size={36} />
          </div>
          <h2 id="optional-update-title" className="update-card__title update-card__title--tight">
            {t('update.ready_title')}
          </h2>
          {versionLabel && <p className="update-card__subtitle optional-update__version">{versionLabel}</p>}
        </header>

        <div className="update-card__shrinks optional-update__section">
          <div className="update-card__shrinks optional-update__notes">
            <h3 className="update-card__notes-title optional-update__notes-title">{t('update.changelog_title')}</h3>
            <ReleaseNotesList notes={changelog} variant="optional" />
          </div>
          <FlowProgress flow={flow} variant="optional" />
          {failed && (
            <div className="optional-update__error" role="alert">
              {failureText(flow, t)}
            </div>
          )}
        </div>

        <div className="update-card__fixed optional-update__actions">
          <ActionButton ref={mainAction} className="update-card__button optional-update__primary" busy={busy} onClick={onStartUpdate}>
            <MaterialIcon name={failed ? 'refresh' : 'rocket_launch'} size={20} />
            {failed ? t('update.retry') : t('update.now')}
          </ActionButton>
          <ActionButton className="update-card__button optional-update__secondary" busy={busy} onClick={skipUnlessBusy}>
            {t('update.skip_version')}
          </ActionButton>
        </div>
      </div>
    </UpdateDialogFrame>
  );
}
