import { useTranslation } from 'react-i18next';
import type { ValuesStatus } from '../../settings/useSettingsPanel';

export interface SettingValueProps {
  status: ValuesStatus;
  /** What shows once the value has been read. */
  text: string;
  className: string;
  testId: string;
  /** Shows the whole text as a tooltip (for one cut with an ellipsis). */
  withTooltip?: boolean;
}

/**
 * A value the panel reads from the back end: a placeholder until it has been read, "not
 * available" when it could not be, never a made-up value.
 */
export function SettingValue({ status, text, className, testId, withTooltip = false }: SettingValueProps) {
  const { t } = useTranslation();
  if (status === 'pending') {
    return (
      <span className={`${className} setting-value--pending`} data-testid={testId} aria-busy="true">
        <span className="setting-value__placeholder" aria-hidden="true" />
      </span>
    );
  }
  const shown = status === 'loaded' ? text : t('settings.value_unavailable');
  return (
    <span className={className} data-testid={testId} title={withTooltip ? shown : undefined}>
      {shown}
    </span>
  );
}
