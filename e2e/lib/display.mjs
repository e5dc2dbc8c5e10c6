// A scenario's desktop: its own X server (Xvfb) and its own D-Bus session bus.
import { execFile } from 'node:child_process';
import { closeSync, openSync } from 'node:fs';
import { promisify } from 'node:util';
import { start } from './processes.mjs';
import { waitFor } from './wait.mjs';

const run = promisify(execFile);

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

export class Desktop {
  constructor(xvfb, bus, display, busAddress) {
    this.xvfb = xvfb;
    this.bus = bus;
    this.display = display;
    this.busAddress = busAddress;
  }

  /** `screen`: the X screen's size and depth, as Xvfb takes it. */
  static async start({ env, tag, logDir, screen = '1280x1024x24' }) {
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
      const blog = openSync(`${logDir}/dbus.log`, 'a');
      bus = start('dbus-daemon', 'dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], {
        env: { ...env, DISPLAY: display },
        tag,
        stdio: ['ignore', 'pipe', blog],
      });
      closeSync(blog);
      const busAddress = await firstLine(bus, 'dbus-daemon');
      const desktop = new Desktop(xvfb, bus, display, busAddress);
      await waitFor(() => desktop.xdotool(['getdisplaygeometry']).then(() => true), { what: 'the X server' });
      return desktop;
    } catch (error) {
      await bus?.stop();
      await xvfb.stop();
      throw error;
    }
  }

  get env() {
    return { DISPLAY: this.display, DBUS_SESSION_BUS_ADDRESS: this.busAddress };
  }

  async xdotool(args, timeout = 10000) {
    const { stdout } = await run('xdotool', args, { env: { ...process.env, ...this.env }, timeout });
    return stdout.trim();
  }

  /** Visible top-level windows whose title matches the regular expression. */
  async visibleWindows(titlePattern) {
    try {
      const out = await this.xdotool(['search', '--onlyvisible', '--name', titlePattern]);
      return out ? out.split('\n') : [];
    } catch {
      return []; // xdotool search exits 1 when nothing matches
    }
  }

  async windowsOfPid(pid, { onlyVisible = true } = {}) {
    try {
      const args = ['search', ...(onlyVisible ? ['--onlyvisible'] : []), '--pid', String(pid)];
      const out = await this.xdotool(args);
      return out ? out.split('\n') : [];
    } catch {
      return [];
    }
  }

  /** Sends the window manager's close request (WM_DELETE_WINDOW) to a top-level window. */
  async requestClose(windowId) {
    const script = new URL('./wm-close.py', import.meta.url).pathname;
    await run('/usr/bin/python3', [script, String(windowId)], { env: { ...process.env, ...this.env }, timeout: 10000 });
  }

  /** A picture of the whole screen (what no WebDriver screenshot shows: dialogs, hidden windows). */
  async screenshot(file) {
    const script =
      'import gi,sys\n' +
      'gi.require_version("Gdk","3.0")\n' +
      'from gi.repository import Gdk\n' +
      'w=Gdk.get_default_root_window()\n' +
      'Gdk.pixbuf_get_from_window(w,0,0,w.get_width(),w.get_height()).savev(sys.argv[1],"png",[],[])\n';
    await run('/usr/bin/python3', ['-c', script, file], { env: { ...process.env, ...this.env, NO_AT_BRIDGE: '1' }, timeout: 15000 });
  }

  async stop() {
    await this.bus.stop();
    await this.xvfb.stop();
  }
}
