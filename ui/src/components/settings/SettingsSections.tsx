import type { SettingsPanelModel } from '../../settings/useSettingsPanel';
import { AnnouncementSection } from './AnnouncementSection';
import { LanguageSection } from './LanguageSection';
import { SavePathSection } from './SavePathSection';
import { VersionSection } from './VersionSection';

/** The panel's contents, in a chunk of their own: the panel's frame opens without them. */
export function SettingsSections({ panel, isCheckingUpdate }: { panel: SettingsPanelModel; isCheckingUpdate: boolean }) {
  return (
    <>
      <SavePathSection
        status={panel.valuesStatus}
        savePath={panel.savePath}
        updating={panel.savePathUpdating}
        onChange={panel.changeSavePath}
      />
      <LanguageSection value={panel.selectedLanguage} saving={panel.languageSaving} onChange={panel.changeLanguage} />
      <VersionSection status={panel.valuesStatus} version={panel.version} checking={isCheckingUpdate} onCheck={panel.checkForUpdate} />
      {panel.announcement && (
        <AnnouncementSection
          announcement={panel.announcement}
          opening={panel.linkOpening}
          onOpenLink={panel.openAnnouncementLink}
          onOpenInlineLink={panel.openInlineLink}
        />
      )}
    </>
  );
}
