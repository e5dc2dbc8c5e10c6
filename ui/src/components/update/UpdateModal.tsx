import { useTranslation } from 'react-i18next';
import { INCOMPLETE_UPDATE_MARKER, isBusy, type UpdateFlowState } from '../../update/flow';
import { MaterialIcon } from '../icons';
import { FlowProgress } from './FlowProgress';
import './UpdateModal.css';

export interface UpdateModalProps {
  isOpen: boolean;
  mode: 'force' | 'post-update';
  version?: string;
  changelog?: string[];
  flow: UpdateFlowState;
  onConfirm: () => void;
  onRetry: () => void;
  onClose?: () => void;
}

export const POST_UPDATE_ICONS = ['speed', 'psychology', 'laptop_mac', 'reorder', 'check_circle'] as const;

export function postUpdateIcon(index: number): string {
  return POST_UPDATE_ICONS[index % POST_UPDATE_ICONS.length]!;
}

export function UpdateModal(props: UpdateModalProps) {
  if (!props.isOpen) return null;
  if (props.mode === 'post-update') return <PostUpdateModal {...props} />;
  const { flow } = props;
  const incomplete = flow.status === 'failed' && (flow.errorMessage ?? '').includes(INCOMPLETE_UPDATE_MARKER);
  return incomplete ? <ForceErrorModal {...props} /> : <ForceModal {...props} />;
}

function ForceModal({ version, changelog, flow, onConfirm }: UpdateModalProps) {
  const { t } = useTranslation();
  const busy = isBusy(flow);
  const notes = changelog ?? [];
  return (
    <div className="update-layer" data-testid="force-modal" data-status={flow.status}>
      <div className="modal-backdrop modal-backdrop--blur4" aria-hidden="true" />
      <div className="force-modal" role="alertdialog" aria-modal="true" aria-labelledby="force-title">
        <header className="force-modal__header">
          <div className="force-modal__disc">
            <MaterialIcon name="security" filled size={36} />
          </div>
          <h2 id="force-title" className="force-modal__title">
            {t('update.force_title')}
          </h2>
          <p className="force-modal__subtitle">{version ? `Version ${version}` : t('update.force_subtitle')}</p>
        </header>
        <div className="force-modal__body">
          <div className="force-modal__notes">
            <h3 className="force-modal__notes-title">{t('update.changelog_title')}</h3>
            <ul className="force-modal__list whimsical-scroll">
              {notes.length === 0 ? (
                <li className="force-modal__item">{t('update.changelog_empty')}</li>
              ) : (
                notes.map((note, index) => (
                  <li key={index} className="force-modal__item">
                    <MaterialIcon name="check_circle" size={14} className="force-modal__check" />
                    <span>{note}</span>
                  </li>
                ))
              )}
            </ul>
          </div>
          <FlowProgress flow={flow} variant="force" />
          <button type="button" className="force-modal__button" disabled={busy} onClick={onConfirm}>
            <MaterialIcon name="system_update" size={20} />
            {t('update.now')}
          </button>
        </div>
        <footer className="force-modal__footer">Critical Security Deployment • Pastelo</footer>
      </div>
    </div>
  );
}

function ForceErrorModal({ flow, onRetry }: UpdateModalProps) {
  const { t } = useTranslation();
  return (
    <div className="update-layer" data-testid="force-error-modal" data-status={flow.status}>
      <div className="modal-backdrop modal-backdrop--faint" aria-hidden="true" />
      <div className="force-error" role="alertdialog" aria-modal="true" aria-labelledby="force-error-title">
        <div className="force-error__strip" />
        <div className="force-error__body">
          <div className="force-error__disc">
            <MaterialIcon name="warning" size={36} />
          </div>
          <h2 id="force-error-title" className="force-error__title">
            {t('update.force_error_title')}
          </h2>
          <p className="force-error__text">
            {flow.errorMessage || t('update.force_error_subtitle')}
            <span className="force-error__code">ERR_SHA256_HASH_MISSING</span>
          </p>
          <button type="button" className="force-error__button" onClick={onRetry}>
            <MaterialIcon name="refresh" size={20} />
            {t('update.retry')}
          </button>
        </div>
        <footer className="force-error__footer">Pastelo Desktop</footer>
      </div>
    </div>
  );
}

function PostUpdateModal({ version, changelog, onConfirm, onClose }: UpdateModalProps) {
  const { t } = useTranslation();
  const notes = changelog ?? [];
  return (
    <div className="update-layer" data-testid="post-update-modal">
      <div className="modal-backdrop modal-backdrop--blur2" onClick={onClose} aria-hidden="true" data-testid="post-update-backdrop" />
      <div className="post-update" role="dialog" aria-modal="true" aria-labelledby="post-update-title">
        <div className="post-update__strip" />
        <div className="post-update__body">
          <div className="post-update__top">
            <div className="post-update__tile">
              <MaterialIcon name="rocket_launch" filled size={30} />
            </div>
            <span className="post-update__pill">Pastelo</span>
          </div>
          <h2 id="post-update-title" className="post-update__title">
            {t('update.post_update_title')}
          </h2>
          <div className="post-update__meta">
            {version && (
              <>
                <span className="post-update__version">Version {version}</span>
                <span className="post-update__dot" aria-hidden="true" />
              </>
            )}
            <span className="post-update__released">{t('update.post_update_subtitle')}</span>
          </div>
          <ul className="post-update__list whimsical-scroll">
            {notes.length === 0 ? (
              <li className="post-update__item">
                <span className="post-update__disc">
                  <MaterialIcon name="check_circle" filled size={14} />
                </span>
                <span>{t('update.changelog_empty')}</span>
              </li>
            ) : (
              notes.map((note, index) => (
                <li key={index} className="post-update__item">
                  <span className="post-update__disc">
                    <MaterialIcon name={postUpdateIcon(index)} filled size={14} />
                  </span>
                  <span>{note}</span>
                </li>
              ))
            )}
          </ul>
          <button type="button" className="post-update__button" onClick={onConfirm}>
            <MaterialIcon name="check_circle" size={20} />
            {t('common.actions.understand')}
          </button>
        </div>
        <footer className="post-update__footer">
          <span>Thank you for creating with us</span>
          <span className="post-update__dots" aria-hidden="true">
            <i />
            <i />
            <i />
          </span>
        </footer>
      </div>
    </div>
  );
}
