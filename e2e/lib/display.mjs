// A scenario's desktop: its own display server and its own D-Bus session bus. Two kinds, with
// one interface, so that a scenario runs on either:
//   - x11: Xvfb, no window manager; windows are found and typed into with xdotool;
//   - wayland: sway with its headless backend (wlroots) and a virtual keyboard on its seat
//     that also types into native dialogs (lib/virtual-keyboard.py); windows are found and
//     closed through sway's IPC (swaymsg), the screen is read with grim, activation tokens
//     come from the compositor.
// Both give windows as { id, pid, title, appId, visible, focused }; appId is the X11 class
// (WM_CLASS, both parts when they agree) or the Wayland app id.
import { execFile } from 'node:child_process';
import { chownSync, closeSync, existsSync, mkdtempSync, openSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { start } from './processes.mjs';
import { waitFor } from './wait.mjs';
import { activationToken } from './wayland-activation.mjs';

const run = promisify(execFile);

export const DISPLAY_KINDS = ['x11', 'wayland'];

/** Reads the first line a child writes on standard output. */
function firstLine(child, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what}: no answer within 15 s`)), 15000);
    child.proc.stdout.setEncoding('utf8');
    child.proc.stdout.on('data', (chunk) => {
      text += chunk;
      const end = text.indexOf('\n');
      if (end >= 0) {
        clearTimeout(timer);
        resolve(text.slice(0, end).trim());
      }
    });
    child.exited.then(({ code }) => {
      clearTimeout(timer);
      reject(new Error(`${what} ended with status ${code} before answering`));
    });
  });
}

/** A string as xprop prints it: bytes outside ASCII as octal escapes (\345\204...), quotes escaped. */
function xpropString(text) {
  const bytes = [];
  for (let i = 0; i < text.length; i += 1) {
    if (text[i] === '\\' && /^[0-7]{3}$/.test(text.slice(i + 1, i + 4))) {
      bytes.push(parseInt(text.slice(i + 1, i + 4), 8));
      i += 3;
    } else if (text[i] === '\\' && i + 1 < text.length) {
      bytes.push(...Buffer.from(text[i + 1], 'utf8'));
      i += 1;
    } else {
      bytes.push(...Buffer.from(text[i], 'utf8'));
    }
  }
  return Buffer.from(bytes).toString('utf8');
}

async function startBus({ env, tag, logDir, extraEnv }) {
  const blog = openSync(`${logDir}/dbus.log`, 'a');
  const bus = start('dbus-daemon', 'dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], {
    env: { ...env, ...extraEnv },
    tag,
    stdio: ['ignore', 'pipe', blog],
  });
  closeSync(blog);
  return { bus, address: await firstLine(bus, 'dbus-daemon') };
}

const DEFAULT_SCREEN = '1280x1024x24';

/** Starts the desktop of `kind` ('x11' or 'wayland'); `scale` 2 makes it a HiDPI one. */
export async function startDesktop(kind, options) {
  if (kind === 'wayland') return WaylandDesktop.start(options);
  return X11Desktop.start(options);
}

class Desktop {
  constructor(kind, bus, busAddress, scale) {
    this.kind = kind;
    this.bus = bus;
    this.busAddress = busAddress;
    this.scale = scale;
  }

  /** Top-level windows of process `pid` (visible or not). */
  async windowsOf(pid) {
    return (await this.windows()).filter((w) => w.pid === pid);
  }

  /** Visible top-level windows whose title matches the regular expression. */
  async visibleWindows(titlePattern) {
    const pattern = new RegExp(titlePattern);
    return (await this.windows()).filter((w) => w.visible && pattern.test(w.title));
  }

  /** The visible window of `pid`, once there is one. */
  async mainWindow(pid, { timeout = 15000 } = {}) {
    return waitFor(async () => (await this.windowsOf(pid)).find((w) => w.visible), { timeout, what: `a visible window of process ${pid}` });
  }

  async windowShown(pid) {
    return (await this.windowsOf(pid)).some((w) => w.visible);
  }

  async focusedWindow() {
    return (await this.windows()).find((w) => w.focused);
  }
}

class X11Desktop extends Desktop {
  constructor(xvfb, bus, display, busAddress, scale) {
    super('x11', bus, busAddress, scale);
    this.xvfb = xvfb;
    this.display = display;
  }

  /** `screen`: the screen's size and depth, as Xvfb takes it. */
  static async start({ env, tag, logDir, scale = 1, screen = DEFAULT_SCREEN }) {
    const xlog = openSync(`${logDir}/xvfb.log`, 'a');
    // -displayfd picks a free display number and reports it.
    const xvfb = start('Xvfb', 'Xvfb', ['-displayfd', '1', '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'], {
      env,
      tag,
      stdio: ['ignore', 'pipe', xlog],
    });
    closeSync(xlog);
    let bus;
    try {
      const display = `:${await firstLine(xvfb, 'Xvfb')}`;
      let address;
      ({ bus, address } = await startBus({ env, tag, logDir, extraEnv: { DISPLAY: display } }));
      const desktop = new X11Desktop(xvfb, bus, display, address, scale);
      await waitFor(() => desktop.xdotool(['getdisplaygeometry']).then(() => true), { what: 'the X server' });
      return desktop;
    } catch (error) {
      await bus?.stop();
      await xvfb.stop();
      throw error;
    }
  }

  /** What a program needs to reach this desktop. */
  get env() {
    return {
      DISPLAY: this.display,
      DBUS_SESSION_BUS_ADDRESS: this.busAddress,
      GDK_BACKEND: 'x11',
      ...(this.scale !== 1 ? { GDK_SCALE: String(this.scale) } : {}),
    };
  }

  async xdotool(args, timeout = 10000) {
    const { stdout } = await run('xdotool', args, { env: { ...process.env, ...this.env }, timeout });
    return stdout.trim();
  }

  async #ids(args) {
    try {
      const out = await this.xdotool(['search', ...args]);
      return out ? out.split('\n') : [];
    } catch {
      return []; // xdotool search exits 1 when nothing matches
    }
  }

  async #property(id, ...names) {
    try {
      const { stdout } = await run('xprop', ['-id', id, ...names], { env: { ...process.env, ...this.env }, timeout: 10000 });
      return stdout.trim();
    } catch {
      return '';
    }
  }

  async windows() {
    // Top-level windows of applications: the ones that carry a WM_CLASS.
    const all = await this.#ids(['--class', '.']);
    const visible = new Set(await this.#ids(['--onlyvisible', '--class', '.']));
    let focused = '';
    try {
      focused = await this.xdotool(['getwindowfocus']);
    } catch {
      // nothing focused
    }
    const windows = [];
    for (const id of all) {
      const properties = await this.#property(id, '_NET_WM_PID', 'WM_CLASS', '_NET_WM_NAME');
      const pid = Number(/_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(properties)?.[1] ?? 0);
      if (!pid) continue;
      const classes = [.../WM_CLASS\(STRING\) = (.*)/.exec(properties)?.[1]?.matchAll(/"((?:[^"\\]|\\.)*)"/g) ?? []].map((m) => m[1]);
      windows.push({
        id,
        pid,
        title: xpropString(/_NET_WM_NAME\(UTF8_STRING\) = "(.*)"/.exec(properties)?.[1] ?? ''),
        appId: classes.length === 2 && classes[0] === classes[1] ? classes[0] : classes.join(' '),
        visible: visible.has(id),
        focused: id === focused,
      });
    }
    return windows;
  }

  /** The window manager's close request (WM_DELETE_WINDOW): there is no window manager to send it. */
  async requestClose(window) {
    const script = new URL('./wm-close.py', import.meta.url).pathname;
    await run('/usr/bin/python3', [script, String(window.id)], { env: { ...process.env, ...this.env }, timeout: 10000 });
  }

  async focus(window) {
    await this.xdotool(['windowfocus', '--sync', window.id]);
  }

  /** Gives the window this size in pixels, as a user dragging its edge would. */
  async resize(window, width, height) {
    await this.xdotool(['windowsize', window.id, String(width), String(height)]);
  }

  /** Types `text` into the focused window, `delay` ms between keys. */
  async type(text, { delay } = {}) {
    await this.xdotool(['type', ...(delay ? ['--delay', String(delay)] : []), text]);
  }

  /** Presses one key ("Return", "Escape") or a chord ("ctrl+a"). */
  async key(name) {
    await this.xdotool(['key', name]);
  }

  /** A launcher's startup-notification id, as a second launch gets it in DESKTOP_STARTUP_ID. */
  async launchActivation(n) {
    return { DESKTOP_STARTUP_ID: `pastelo-e2e-launcher-${process.pid}-${n}` };
  }

  /** The window's icons (_NET_WM_ICON) as their sizes, e.g. ["32x32", "64x64"]. */
  async iconSizes(window) {
    return [...(await this.#property(window.id, '_NET_WM_ICON')).matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
  }

  /** The window's startup-notification id (_NET_STARTUP_ID), or ''. */
  async startupId(window) {
    return /= "(.*)"/.exec(await this.#property(window.id, '_NET_STARTUP_ID'))?.[1] ?? '';
  }

  /** A picture of the whole screen (what no WebDriver screenshot shows: dialogs, hidden windows). */
  async screenshot(file) {
    const script =
      'import gi,sys\n' +
      'gi.require_version("Gdk","3.0")\n' +
      'from gi.repository import Gdk\n' +
      'w=Gdk.get_default_root_window()\n' +
      'Gdk.pixbuf_get_from_window(w,0,0,w.get_width(),w.get_height()).savev(sys.argv[1],"png",[],[])\n';
    await run('/usr/bin/python3', ['-c', script, file], { env: { ...process.env, DISPLAY: this.display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1' }, timeout: 15000 });
  }

  async stop() {
    await this.bus.stop();
    await this.xvfb.stop();
  }
}

/** The seat's keyboard on Wayland (lib/virtual-keyboard.py), which also types. */
class VirtualKeyboard {
  constructor(child) {
    this.child = child;
    this.lines = [];
    this.waiting = [];
    let text = '';
    child.proc.stdout.setEncoding('utf8');
    child.proc.stdout.on('data', (chunk) => {
      text += chunk;
      for (let end = text.indexOf('\n'); end >= 0; end = text.indexOf('\n')) {
        const line = text.slice(0, end);
        text = text.slice(end + 1);
        const waiter = this.waiting.shift();
        if (waiter) waiter.resolve(line);
        else this.lines.push(line);
      }
    });
    child.exited.then(({ code }) => {
      for (const waiter of this.waiting.splice(0)) waiter.reject(new Error(`the virtual keyboard ended with status ${code} (see virtual-keyboard.log)`));
    });
  }

  static async start({ env, tag, logDir, socket }) {
    const log = openSync(`${logDir}/virtual-keyboard.log`, 'a');
    const child = start('virtual-keyboard', '/usr/bin/python3', [new URL('./virtual-keyboard.py', import.meta.url).pathname, socket], {
      env,
      tag,
      stdio: ['pipe', 'pipe', log],
    });
    closeSync(log);
    const keyboard = new VirtualKeyboard(child);
    const ready = await keyboard.#next(15000);
    if (ready !== 'ready') throw new Error(`the virtual keyboard said "${ready}" (see virtual-keyboard.log)`);
    return keyboard;
  }

  #next(timeout) {
    if (this.lines.length > 0) return Promise.resolve(this.lines.shift());
    if (!this.child.running) return Promise.reject(new Error(`the virtual keyboard ended with status ${this.child.exitCode} (see virtual-keyboard.log)`));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the virtual keyboard did not answer in time')), timeout);
      this.waiting.push({
        resolve: (line) => {
          clearTimeout(timer);
          resolve(line);
        },
        reject: (error) => {
          clearTimeout(timer);
          reject(error);
        },
      });
    });
  }

  /** Sends one command ("type TEXT", "key NAME", "delay MS") and waits until it is done. */
  async command(text) {
    this.child.proc.stdin.write(`${text}\n`);
    const answer = await this.#next(30000);
    if (answer !== 'done') throw new Error(`the virtual keyboard answered "${answer}" to ${text}`);
  }

  async stop() {
    this.child.proc.stdin.end();
    await this.child.stop();
  }
}

// sway refuses to run as root; the suite runs as root (for /Volumes): the compositor then runs
// as nobody, in a folder of its own, and everyone reaches its sockets by their paths.
const NOBODY = 65534;

class WaylandDesktop extends Desktop {
  constructor(sway, keyboard, bus, busAddress, dir, scale) {
    super('wayland', bus, busAddress, scale);
    this.sway = sway;
    this.keyboard = keyboard;
    this.dir = dir;
    this.socket = path.join(dir, 'wayland-1');
    this.ipc = readdirSync(dir).filter((name) => name.startsWith('sway-ipc.')).map((name) => path.join(dir, name))[0];
  }

  static async start({ env, tag, logDir, scale = 1, screen = DEFAULT_SCREEN }) {
    const [width, height] = screen.split('x');
    // Beside the scenario's runtime folder, not in it: that one is root's alone. Short, for
    // the sockets' 108-byte limit.
    const dir = mkdtempSync(`/tmp/${tag}-wl-`);
    const asRoot = process.getuid?.() === 0;
    if (asRoot) chownSync(dir, NOBODY, NOBODY);
    const config = path.join(dir, 'config');
    writeFileSync(
      config,
      [
        'xwayland disable',
        'swaybg_command -',
        `output HEADLESS-1 resolution ${width}x${height} scale ${scale}`,
        'default_border none',
        'default_floating_border none',
        // What GNOME and KDE do with a valid token: the window comes to the front.
        'focus_on_window_activation focus',
        '',
      ].join('\n'),
    );
    if (asRoot) chownSync(config, NOBODY, NOBODY);
    const slog = openSync(`${logDir}/sway.log`, 'a');
    const swayEnv = {
      PATH: env.PATH,
      HOME: dir,
      XDG_RUNTIME_DIR: dir,
      WLR_BACKENDS: 'headless',
      WLR_HEADLESS_OUTPUTS: '1',
      WLR_LIBINPUT_NO_DEVICES: '1',
      WLR_RENDERER: 'pixman',
    };
    const command = asRoot ? 'setpriv' : 'sway';
    const args = [...(asRoot ? [`--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', 'sway'] : []), '-c', config];
    const sway = start('sway', command, args, { env: swayEnv, tag, stdio: ['ignore', slog, slog] });
    closeSync(slog);
    let bus;
    let keyboard;
    try {
      await waitFor(() => {
        if (!sway.running) throw new Error(`sway ended with status ${sway.exitCode} (see sway.log)`);
        return existsSync(path.join(dir, 'wayland-1')) && readdirSync(dir).some((name) => name.startsWith('sway-ipc.'));
      }, { what: 'the Wayland compositor' });
      // A desktop has a keyboard: without one on the seat no window gets the keyboard focus.
      keyboard = await VirtualKeyboard.start({ env, tag, logDir, socket: path.join(dir, 'wayland-1') });
      let address;
      ({ bus, address } = await startBus({ env, tag, logDir, extraEnv: {} }));
      const desktop = new WaylandDesktop(sway, keyboard, bus, address, dir, scale);
      await waitFor(() => desktop.swaymsg(['-t', 'get_outputs']).then(() => true), { what: "the compositor's IPC" });
      return desktop;
    } catch (error) {
      await bus?.stop();
      await keyboard?.stop();
      await sway.stop();
      rmSync(dir, { recursive: true, force: true });
      throw error;
    }
  }

  get env() {
    return { WAYLAND_DISPLAY: this.socket, DBUS_SESSION_BUS_ADDRESS: this.busAddress, GDK_BACKEND: 'wayland' };
  }

  async swaymsg(args, timeout = 10000) {
    const { stdout } = await run('swaymsg', ['-s', this.ipc, ...args], { timeout, maxBuffer: 16 * 1024 * 1024 });
    return stdout;
  }

  async windows() {
    const tree = JSON.parse(await this.swaymsg(['-t', 'get_tree', '-r']));
    const windows = [];
    const walk = (node, visible) => {
      if (node.pid && (node.type === 'con' || node.type === 'floating_con')) {
        windows.push({ id: String(node.id), pid: node.pid, title: node.name ?? '', appId: node.app_id ?? '', visible: node.visible && visible, focused: node.focused });
      }
      for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child, visible && node.name !== '__i3_scratch');
    };
    walk(tree, true);
    return windows;
  }

  /** What a window manager's close button does: xdg_toplevel's close event. */
  async requestClose(window) {
    await this.swaymsg([`[con_id=${window.id}]`, 'kill']);
  }

  async focus(window) {
    await this.swaymsg([`[con_id=${window.id}]`, 'focus']);
  }

  /** A tiled window takes the output's size: floating, it takes the one asked for. */
  async resize(window, width, height) {
    await this.swaymsg([`[con_id=${window.id}]`, 'floating', 'enable']);
    await this.swaymsg([`[con_id=${window.id}]`, 'resize', 'set', 'width', `${width}px`, 'height', `${height}px`]);
  }

  async type(text, { delay = 0 } = {}) {
    await this.keyboard.command(`delay ${delay}`);
    await this.keyboard.command(`type ${text}`);
  }

  async key(name) {
    await this.keyboard.command(`key ${name}`);
  }

  /** A token from the compositor, as a launcher gets one and passes it in XDG_ACTIVATION_TOKEN. */
  async launchActivation() {
    return { XDG_ACTIVATION_TOKEN: await activationToken(this.socket) };
  }

  async screenshot(file) {
    await run('grim', [file], { env: { ...process.env, WAYLAND_DISPLAY: this.socket }, timeout: 15000 });
  }

  async stop() {
    await this.bus.stop();
    await this.keyboard.stop();
    await this.sway.stop();
    rmSync(this.dir, { recursive: true, force: true });
  }
}
