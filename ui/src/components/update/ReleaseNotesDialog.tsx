import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { MODAL_ORDER } from '../../modal/modalStack';
import { MaterialIcon } from '../icons';
import { ReleaseNotesList } from './ReleaseNotesList';
import { UpdateDialogFrame } from './UpdateDialogFrame';
import './ReleaseNotesDialog.css';

export interface ReleaseNotesDialogProps {
  version?: string;
  changelog?: string[];
  onClose: () => void;
}

/** What the update just installed, shown once after the restart. */
export function ReleaseNotesDialog({ version, changelog, onClose }: ReleaseNotesDialogProps) {
  const { t } = useTranslation();
  const mainAction = useRef<HTMLButtonElement>(null);
  return (
    <UpdateDialogFrame
      testId="post-update-modal"
      order={MODAL_ORDER.releaseNotes}
      labelledBy="release-notes-title"
      backdrop="blur2"
      backdropTestId="post-update-backdrop"
      onDismiss={onClose}
      mainAction={mainAction}
    >
      <div className="update-card release-notes">
        <div className="update-card__fixed release-notes__strip" />
        <div className="update-card__shrinks release-notes__body">
          <div className="release-notes__top">
            <div className="release-notes__tile">
              <MaterialIcon name="rocket_launch" filled size={30} />
            </div>
            <span className="release-notes__pill">Pastelo</span>
          </div>
          <h2 id="release-notes-title" className="update-card__title release-notes__title">
            {t('update.post_update_title')}
          </h2>
          <div className="release-notes__meta">
            {version && (
              <>
                <span className="release-notes__version">Version {version}</span>
                <span className="release-notes__dot" aria-hidden="true" />
              </>
            )}
            <span className="release-notes__released">{t('update.post_update_subtitle')}</span>
          </div>
          <ReleaseNotesList notes={changelog} variant="after-update" className="release-notes__list" />
          <button ref={mainAction} type="button" className="update-card__button release-notes__button" onClick={onClose}>
            <MaterialIcon name="check_circle" size={20} />
            {t('common.actions.understand')}
          </button>
        </div>
        <footer className="update-card__fixed update-card__footer release-notes__footer">
          <span>Thank you for creating with us</span>
          <span className="release-notes__dots" aria-hidden="true">
            <i />
            <i />
            <i />
          </span>
        </footer>
      </div>
    </UpdateDialogFrame>
  );
}
