import { useTranslation } from 'react-i18next';
import { LANGUAGE_NAME_KEYS, type Language, SUPPORTED_LANGUAGES } from '../../i18n';
import { SettingsSection } from './SettingsSection';

export function LanguageSection({ value, saving, onChange }: { value: Language; saving: boolean; onChange: (tag: string) => void }) {
  const { t } = useTranslation();
  return (
    <SettingsSection label={<label htmlFor="settings-language">{t('settings.language.label')}</label>}>
      <div className="settings-card settings-select-card">
        <select
          id="settings-language"
          className="settings-select"
          value={value}
          // Stays focusable while the choice is saved; a change meanwhile is ignored.
          onChange={(event) => {
            if (!saving) onChange(event.target.value);
          }}
          aria-disabled={saving || undefined}
        >
          {SUPPORTED_LANGUAGES.map((tag) => (
            <option key={tag} value={tag}>
              {t(LANGUAGE_NAME_KEYS[tag])}
            </option>
          ))}
        </select>
      </div>
    </SettingsSection>
  );
}
