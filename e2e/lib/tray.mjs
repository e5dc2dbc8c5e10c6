// The tray menu, clicked the way a status-notifier host does it: the app's menu is exported
// on the session bus as com.canonical.dbusmenu (Ayatana AppIndicator); a host sends Event(id,
// "clicked", ...) for the item the user chose. The bus has no host here, so the test finds the
// app's connection by process id, walks its objects to the menu, reads the layout and sends
// the same call.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor } from './wait.mjs';

const run = promisify(execFile);
const MENU_INTERFACE = 'com.canonical.dbusmenu';

export class TrayMenu {
  constructor(desktop, name, objectPath) {
    this.desktop = desktop;
    this.name = name;
    this.objectPath = objectPath;
  }

  static async gdbus(desktop, args, timeout = 3000) {
    const { stdout } = await run('gdbus', args, { env: { ...process.env, ...desktop.env }, timeout });
    return stdout;
  }

  /** Finds the menu exported by process `pid`, waiting until it appears. */
  static async find(desktop, pid, timeout = 20000) {
    return waitFor(() => TrayMenu.#findOnce(desktop, pid), { timeout, interval: 300, what: `the tray menu of process ${pid} on D-Bus` });
  }

  static async #findOnce(desktop, pid) {
    const names = await TrayMenu.gdbus(desktop, [
      'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.ListNames',
    ]);
    for (const name of names.match(/':\d+\.\d+'/g) ?? []) {
      const unique = name.slice(1, -1);
      let owner;
      try {
        owner = await TrayMenu.gdbus(desktop, [
          'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
          '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', unique,
        ]);
      } catch {
        continue;
      }
      if (Number(/uint32 (\d+)/.exec(owner)?.[1]) !== pid) continue;
      const objectPath = await TrayMenu.#findMenuPath(desktop, unique);
      if (objectPath) return new TrayMenu(desktop, unique, objectPath);
    }
    return undefined;
  }

  // Breadth-first over the connection's object tree; a connection that never answers
  // (the design notes one such) just times out.
  static async #findMenuPath(desktop, name) {
    const queue = ['/'];
    let visited = 0;
    while (queue.length > 0 && visited < 64) {
      const objectPath = queue.shift();
      visited += 1;
      let xml;
      try {
        xml = await TrayMenu.gdbus(desktop, ['introspect', '--session', '--dest', name, '--object-path', objectPath, '--xml'], 2000);
      } catch {
        return undefined;
      }
      if (xml.includes(`<interface name="${MENU_INTERFACE}">`)) return objectPath;
      for (const [, child] of xml.matchAll(/<node name="([^"]+)"/g)) {
        queue.push(objectPath === '/' ? `/${child}` : `${objectPath}/${child}`);
      }
    }
    return undefined;
  }

  /** The item's own properties (org.kde.StatusNotifierItem): { Id, IconName, IconThemePath, Title, ... } as text. */
  async itemProperties() {
    const out = await TrayMenu.gdbus(this.desktop, [
      'call', '--session', '--dest', this.name, '--object-path', this.objectPath.replace(/\/Menu$/, ''),
      '--method', 'org.freedesktop.DBus.Properties.GetAll', 'org.kde.StatusNotifierItem',
    ]);
    return Object.fromEntries([...out.matchAll(/'(\w+)': <'((?:[^'\\]|\\.)*)'>/g)].map((m) => [m[1], m[2]]));
  }

  /** The top-level items: [{ id, label, type, enabled }], in menu order. */
  async items() {
    const layout = await TrayMenu.gdbus(this.desktop, [
      'call', '--session', '--dest', this.name, '--object-path', this.objectPath,
      '--method', `${MENU_INTERFACE}.GetLayout`, '--', '0', '-1', '[]',
    ]);
    const items = [];
    for (const [, id, props] of layout.matchAll(/<\((\d+), \{([^}]*)\}/g)) {
      items.push({
        id: Number(id),
        label: /'label': <'((?:[^'\\]|\\.)*)'>/.exec(props)?.[1]?.replace(/_/g, ''),
        type: /'type': <'([^']*)'>/.exec(props)?.[1] ?? 'standard',
        enabled: !/'enabled': <false>/.test(props),
      });
    }
    return items;
  }

  /** Clicks the item with this label, as a status-notifier host does. */
  async click(label) {
    const item = (await this.items()).find((i) => i.label === label);
    if (!item) throw new Error(`no tray item "${label}" in ${JSON.stringify(await this.items())}`);
    const timestamp = Math.floor(Date.now() / 1000) % 2 ** 31;
    await TrayMenu.gdbus(this.desktop, [
      'call', '--session', '--dest', this.name, '--object-path', this.objectPath,
      '--method', `${MENU_INTERFACE}.Event`, '--', String(item.id), 'clicked', '<int32 0>', String(timestamp),
    ]);
  }
}
