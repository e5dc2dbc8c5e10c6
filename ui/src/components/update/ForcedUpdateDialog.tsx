import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { MODAL_ORDER } from '../../modal/modalStack';
import { failureText, isBusy, isIncompleteUpdate, type UpdateFlowState } from '../../update/flow';
import { ActionButton } from '../ActionButton';
import { MaterialIcon } from '../icons';
import { FlowProgress } from './FlowProgress';
import { ReleaseNotesList } from './ReleaseNotesList';
import { UpdateDialogFrame } from './UpdateDialogFrame';
import './ForcedUpdateDialog.css';

export interface ForcedUpdateDialogProps {
  version?: string;
  changelog?: string[];
  flow: UpdateFlowState;
  onStartUpdate: () => void;
}

/**
 * An update the app cannot be used without: nothing closes it, not even Escape. When its
 * information turns out incomplete, the same dialog shows the error card instead.
 */
export function ForcedUpdateDialog({ version, changelog, flow, onStartUpdate }: ForcedUpdateDialogProps) {
  const { t } = useTranslation();
  const mainAction = useRef<HTMLButtonElement>(null);
  const busy = isBusy(flow);
  const incomplete = isIncompleteUpdate(flow);
  const titleId = incomplete ? 'forced-update-error-title' : 'forced-update-title';

  return (
    <UpdateDialogFrame
      testId={incomplete ? 'force-error-modal' : 'force-modal'}
      status={flow.status}
      order={MODAL_ORDER.forcedUpdate}
      labelledBy={titleId}
      role="alertdialog"
      backdrop={incomplete ? 'faint' : 'blur4'}
      mainAction={mainAction}
      focusKey={`${busy}-${incomplete}`}
    >
      {incomplete ? (
        <div className="update-card forced-update-error">
          <div className="update-card__fixed forced-update-error__strip" />
          <div className="update-card__shrinks forced-update-error__body">
            <div className="update-card__emblem forced-update-error__disc">
              <MaterialIcon name="warning" size={36} />
            </div>
            <h2 id={titleId} className="update-card__title update-card__title--tight forced-update-error__title">
              {t('update.force_error_title')}
            </h2>
            <p className="forced-update-error__text">
              {failureText(flow, t)}
              <span className="forced-update-error__code">ERR_SHA256_HASH_MISSING</span>
            </p>
            <button ref={mainAction} type="button" className="update-card__button forced-update-error__button" onClick={onStartUpdate}>
              <MaterialIcon name="refresh" size={20} />
              {t('update.retry')}
            </button>
          </div>
          <footer className="update-card__fixed update-card__footer forced-update-error__footer">Pastelo Desktop</footer>
        </div>
      ) : (
        <div className="update-card forced-update">
          <header className="update-card__fixed update-card__header forced-update__header">
            <div className="update-card__emblem forced-update__disc">
              <MaterialIcon name="security" filled size={36} />
            </div>
            <h2 id={titleId} className="update-card__title">
              {t('update.force_title')}
            </h2>
            <p className="update-card__subtitle forced-update__subtitle">{version ? `Version ${version}` : t('update.force_subtitle')}</p>
          </header>
          <div className="update-card__shrinks forced-update__body">
            <div className="update-card__shrinks forced-update__notes">
              <h3 className="update-card__notes-title forced-update__notes-title">{t('update.changelog_title')}</h3>
              <ReleaseNotesList notes={changelog} variant="forced" />
            </div>
            <FlowProgress flow={flow} variant="force" />
            <ActionButton ref={mainAction} className="update-card__button forced-update__button" busy={busy} onClick={onStartUpdate}>
              <MaterialIcon name="system_update" size={20} />
              {t('update.now')}
            </ActionButton>
          </div>
          <footer className="update-card__fixed update-card__footer forced-update__footer">Critical Security Deployment • Pastelo</footer>
        </div>
      )}
    </UpdateDialogFrame>
  );
}
