import type { ReactNode } from 'react';

/** A labelled block of the settings panel. */
export function SettingsSection({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <section className="settings-section">
      <h3 className="settings-label">{label}</h3>
      {children}
    </section>
  );
}
