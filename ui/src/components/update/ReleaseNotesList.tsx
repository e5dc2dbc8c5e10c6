import { useTranslation } from 'react-i18next';
import { useScrollHint } from '../../hooks/useScrollHint';
import type { IconName } from '../iconNames';
import { MaterialIcon } from '../icons';
import './ReleaseNotesList.css';

/** The look of the list in each dialog: the optional and forced offers, and the notes after an update. */
export type ReleaseNotesVariant = 'optional' | 'forced' | 'after-update';

export const AFTER_UPDATE_ICONS = ['speed', 'psychology', 'laptop_mac', 'reorder', 'check_circle'] as const satisfies readonly IconName[];

export function afterUpdateIcon(index: number): IconName {
  return AFTER_UPDATE_ICONS[index % AFTER_UPDATE_ICONS.length]!;
}

interface VariantLook {
  icon: (index: number) => IconName;
  filled: boolean;
  /** Icons sit on a disc, and the empty list keeps its icon. */
  disc: boolean;
}

const LOOKS: Record<ReleaseNotesVariant, VariantLook> = {
  optional: { icon: () => 'check_circle', filled: true, disc: false },
  forced: { icon: () => 'check_circle', filled: false, disc: false },
  'after-update': { icon: afterUpdateIcon, filled: true, disc: true },
};

function NoteIcon({ name, look }: { name: IconName; look: VariantLook }) {
  const icon = <MaterialIcon name={name} filled={look.filled} size={14} className="notes-list__icon" />;
  return look.disc ? <span className="notes-list__disc">{icon}</span> : icon;
}

export function ReleaseNotesList({
  notes,
  variant,
  className = '',
}: {
  notes?: string[];
  variant: ReleaseNotesVariant;
  className?: string;
}) {
  const { t } = useTranslation();
  const look = LOOKS[variant];
  const items = notes ?? [];
  const { ref, hint } = useScrollHint<HTMLUListElement>(items);
  const more = { 'data-more-above': hint.above || undefined, 'data-more-below': hint.below || undefined };
  return (
    // The frame draws the edge shadows that say more notes are hidden, even when none shows in part.
    <div className={`notes-scroll scroll-edges ${className}`.trim()} {...more}>
      <ul
        ref={ref}
        className={`notes-list notes-list--${variant} whimsical-scroll`}
        // Scrollable by keyboard too when it hides notes.
        tabIndex={hint.above || hint.below ? 0 : undefined}
        aria-label={t('update.changelog_title')}
        {...more}
      >
        {items.length === 0 ? (
          <li className="notes-list__item">
            {look.disc && <NoteIcon name="check_circle" look={look} />}
            <span>{t('update.changelog_empty')}</span>
          </li>
        ) : (
          items.map((note, index) => (
            <li key={index} className="notes-list__item">
              <NoteIcon name={look.icon(index)} look={look} />
              <span>{note}</span>
            </li>
          ))
        )}
      </ul>
    </div>
  );
}
