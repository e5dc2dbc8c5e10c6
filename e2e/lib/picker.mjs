// Answers the GTK folder dialog with the keyboard, as a user would: typing "/" opens the
// dialog's location entry with that slash in it, the rest of the path follows, Return picks.
// The keys come from the desktop (xdotool on X11, the seat's virtual keyboard on Wayland).
import { setTimeout as delay } from 'node:timers/promises';
import { waitFor } from './wait.mjs';

// The dialog's title in the user's language.
export const PICKER_TITLES = { 'zh-CN': '选择保存位置', 'en-US': 'Choose save location' };
export const PICKER_TITLE = PICKER_TITLES['zh-CN'];

/**
 * What GTK 3's own file chooser writes when a key opens its location entry ("/", "~", Ctrl+L):
 * it forwards the key to the entry before the entry is realized. The same line comes from any
 * GTK 3 program's folder dialog, on X11 and Wayland alike; not the application's making.
 */
export const LOCATION_ENTRY_COMPLAINT = {
  line: /Gtk-CRITICAL \*\*: [\d:.]+: gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT \(widget, event\)' failed$/,
  why: "GTK 3's file chooser forwards the key that opens its location entry to the entry before realizing it",
};

export async function waitForPicker(desktop, { timeout = 15000, title = PICKER_TITLE } = {}) {
  const [window] = await waitFor(async () => {
    const windows = await desktop.visibleWindows(`^${title}$`);
    return windows.length > 0 ? windows : undefined;
  }, { timeout, what: `the folder dialog "${title}"` });
  return window;
}

async function pickerGone(desktop, title) {
  return (await desktop.visibleWindows(`^${title}$`)).length === 0;
}

/** Types `folder` (absolute) into the open dialog and confirms; retries if keys were lost. */
export async function chooseFolder(desktop, folder, { beforeConfirm, title = PICKER_TITLE } = {}) {
  if (!folder.startsWith('/')) throw new Error('chooseFolder needs an absolute path');
  for (let attempt = 1; attempt <= 3; attempt += 1) {
    const window = await waitForPicker(desktop, { title });
    await desktop.focus(window);
    if (attempt === 1) {
      await desktop.type('/');
    } else {
      // The entry exists by now: select what it holds and type the whole path over it.
      await desktop.key('ctrl+a');
      await desktop.type('/');
    }
    // GTK builds the location entry on the first key; keys sent before it is realised are
    // lost. The result is verified below and the typing repeated if it went astray.
    await delay(300 * attempt);
    await desktop.type(folder.slice(1), { delay: 12 });
    if (beforeConfirm) await beforeConfirm();
    await desktop.key('Return');
    try {
      await waitFor(() => pickerGone(desktop, title), { timeout: 3000, what: 'the folder dialog to close' });
      return;
    } catch {
      // still open: try again
    }
  }
  throw new Error(`the folder dialog did not accept ${folder}`);
}

export async function cancelPicker(desktop, { title = PICKER_TITLE } = {}) {
  const window = await waitForPicker(desktop, { title });
  await desktop.focus(window);
  await desktop.key('Escape');
  await waitFor(() => pickerGone(desktop, title), { timeout: 5000, what: 'the folder dialog to close' });
}
