import { useTranslation } from 'react-i18next';
import type { ReceivedAnnouncement } from '../../api/types';
import { ActionButton } from '../ActionButton';
import { ExternalArrowIcon, MegaphoneIcon } from '../icons';
import { InlineMarkdown, MarkdownView } from '../Markdown';
import './AnnouncementSection.css';

export interface AnnouncementSectionProps {
  announcement: ReceivedAnnouncement;
  opening: boolean;
  /** Absent when the announcement has no link of its own. */
  onOpenLink?: () => void;
  onOpenInlineLink: (url: string) => void;
}

export function AnnouncementSection({ announcement, opening, onOpenLink, onOpenInlineLink }: AnnouncementSectionProps) {
  return (
    <section className="settings-announcement" data-testid="announcement">
      <div className="settings-announcement__head">
        <span className="settings-announcement__disc">
          <MegaphoneIcon size={16} />
        </span>
        <div className="settings-announcement__texts">
          <p className="settings-announcement__title">
            <InlineMarkdown source={announcement.text ?? ''} onOpenLink={onOpenInlineLink} />
          </p>
          {announcement.detail ? (
            <MarkdownView className="settings-announcement__detail" source={announcement.detail} onOpenLink={onOpenInlineLink} />
          ) : null}
        </div>
      </div>
      {onOpenLink && <AnnouncementLink text={announcement.link_text} opening={opening} onOpen={onOpenLink} />}
    </section>
  );
}

function AnnouncementLink({ text, opening, onOpen }: { text?: string; opening: boolean; onOpen: () => void }) {
  const { t } = useTranslation();
  return (
    <ActionButton className="settings-announcement__link" onClick={onOpen} busy={opening}>
      {opening ? (
        t('settings.announcement.opening')
      ) : (
        <>
          {text}
          <ExternalArrowIcon size={16} className="settings-announcement__arrow" />
        </>
      )}
    </ActionButton>
  );
}
