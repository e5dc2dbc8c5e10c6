import { useTranslation } from 'react-i18next';
import { InfoIcon, RefreshIcon } from '../icons';
import { SettingsSection } from './SettingsSection';

export function VersionSection({ version, checking, onCheck }: { version?: string; checking: boolean; onCheck: () => void }) {
  const { t } = useTranslation();
  const shown = version || 'v0.0.0';
  const buttonText = checking ? t('settings.version.checking') : t('settings.version.check');
  return (
    <SettingsSection label={t('settings.version.label')}>
      <div className="settings-card settings-version">
        <InfoIcon size={18} className="settings-card__icon" />
        <span className="settings-version__text" data-testid="version">
          {shown}
        </span>
      </div>
      <button type="button" className="settings-button" onClick={onCheck} disabled={checking}>
        <RefreshIcon size={16} className={checking ? 'animate-spin' : undefined} />
        {buttonText}
      </button>
    </SettingsSection>
  );
}
