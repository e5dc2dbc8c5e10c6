import { useTranslation } from 'react-i18next';
import type { ValuesStatus } from '../../settings/useSettingsPanel';
import { ActionButton } from '../ActionButton';
import { InfoIcon, RefreshIcon } from '../icons';
import { SettingsSection } from './SettingsSection';
import { SettingValue } from './SettingValue';

export interface VersionSectionProps {
  status: ValuesStatus;
  version?: string;
  checking: boolean;
  onCheck: () => void;
}

export function VersionSection({ status, version, checking, onCheck }: VersionSectionProps) {
  const { t } = useTranslation();
  const buttonText = checking ? t('settings.version.checking') : t('settings.version.check');
  return (
    <SettingsSection label={t('settings.version.label')}>
      <div className="settings-card settings-version">
        <InfoIcon size={18} className="settings-card__icon" />
        <SettingValue
          status={status}
          text={version || t('settings.value_unavailable')}
          className="settings-version__text"
          testId="version"
        />
      </div>
      <ActionButton className="settings-button" onClick={onCheck} busy={checking}>
        <RefreshIcon size={16} className={checking ? 'animate-spin' : undefined} />
        {buttonText}
      </ActionButton>
    </SettingsSection>
  );
}
