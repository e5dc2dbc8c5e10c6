import { useTranslation } from 'react-i18next';
import type { ValuesStatus } from '../../settings/useSettingsPanel';
import { ActionButton } from '../ActionButton';
import { FolderIcon, PencilIcon } from '../icons';
import { SettingsSection } from './SettingsSection';
import { SettingValue } from './SettingValue';

export interface SavePathSectionProps {
  status: ValuesStatus;
  savePath?: string;
  updating: boolean;
  onChange: () => void;
}

export function SavePathSection({ status, savePath, updating, onChange }: SavePathSectionProps) {
  const { t } = useTranslation();
  const buttonText = updating ? t('settings.save_path.updating') : t('settings.save_path.change');
  return (
    <SettingsSection label={t('settings.save_path.label')}>
      <div className="settings-card settings-path">
        <FolderIcon size={18} className="settings-card__icon" />
        <SettingValue
          status={status}
          text={savePath || t('settings.save_path.none')}
          className="settings-path__text"
          testId="save-path"
          withTooltip
        />
      </div>
      <ActionButton className="settings-button" onClick={onChange} busy={updating}>
        <PencilIcon size={16} />
        {buttonText}
      </ActionButton>
    </SettingsSection>
  );
}
