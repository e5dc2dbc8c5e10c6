import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { displayProgress, type UpdateFlowState } from '../../update/flow';
import { MaterialIcon } from '../icons';
import './FlowProgress.css';

/** Download percentage and bar, or the installing spinner; nothing in other states. */
export function FlowProgress({ flow, variant }: { flow: UpdateFlowState; variant: 'optional' | 'force' }) {
  const { t } = useTranslation();
  const labelId = useId();
  if (flow.status === 'downloading') {
    const percent = displayProgress(flow);
    return (
      <div className={`flow-progress flow-progress--${variant}`} data-testid="flow-downloading">
        <div className="flow-progress__row">
          <span id={labelId} className="flow-progress__label">
            {t('update.downloading')}
          </span>
          <span className="flow-progress__percent" data-testid="flow-percent">
            {percent}%
          </span>
        </div>
        <div
          className="flow-progress__track"
          role="progressbar"
          aria-labelledby={labelId}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
        >
          <div className="flow-progress__fill" style={{ width: `${percent}%` }} />
        </div>
      </div>
    );
  }
  if (flow.status === 'installing') {
    return (
      <div className={`flow-installing flow-installing--${variant}`} data-testid="flow-installing">
        <MaterialIcon name="progress_activity" size={18} className="animate-spin" />
        <span>{t('update.installing')}</span>
      </div>
    );
  }
  return null;
}
