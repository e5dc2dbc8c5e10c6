import { useTranslation } from 'react-i18next';
import { FolderIcon, PencilIcon } from '../icons';
import { SettingsSection } from './SettingsSection';

export function SavePathSection({ savePath, updating, onChange }: { savePath?: string; updating: boolean; onChange: () => void }) {
  const { t } = useTranslation();
  const shown = savePath || t('settings.save_path.none');
  const buttonText = updating ? t('settings.save_path.updating') : t('settings.save_path.change');
  return (
    <SettingsSection label={t('settings.save_path.label')}>
      <div className="settings-card settings-path">
        <FolderIcon size={18} className="settings-card__icon" />
        <span className="settings-path__text" title={shown} data-testid="save-path">
          {shown}
        </span>
      </div>
      <button type="button" className="settings-button" onClick={onChange} disabled={updating}>
        <PencilIcon size={16} />
        {buttonText}
      </button>
    </SettingsSection>
  );
}
