// One scenario's world: its directories (home, configuration, temporary and download
// folder, stand-in /Applications), its desktop (Xvfb + D-Bus), its release server and the
// application, started with a WebKit inspector port and driven through WebKitWebDriver in
// attach mode.
import { copyFileSync, existsSync, linkSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import { startDesktop } from './display.mjs';
import { start, sweep } from './processes.mjs';
import { ReleaseServer } from './release-server.mjs';
import { TrayMenu } from './tray.mjs';
import { Session, driverReady } from './webdriver.mjs';
import { waitFor } from './wait.mjs';

export const LANGUAGES = {
  'zh-CN': { LANG: 'zh_CN.UTF-8', LANGUAGE: 'zh_CN:zh' },
  'en-US': { LANG: 'en_US.UTF-8', LANGUAGE: 'en_US:en' },
};

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The hidden folder an update stages in beside the installation, "." + name + "-update-XXXXXX".
export const stagingPattern = (installedName) => new RegExp(`^\\.${installedName.replace(/\./g, '\\.')}-update-.{6}$`);

export class World {
  /**
   * `display`: the kind of desktop the scenario runs on ('x11' or 'wayland'). `fakePrograms`
   * false: the programs of the system only, nothing in front of them on PATH.
   */
  constructor(settings, name, index, { display = 'x11', fakePrograms = true } = {}) {
    this.settings = settings; // { root, outDir, app, linuxBuild, releaseServer, ca, cert, key, runTag, fakeBins }
    this.display = display;
    this.fakePrograms = fakePrograms;
    this.name = name;
    this.tag = `${settings.runTag}-${index}`;
    this.dir = path.join(settings.outDir, name);
    rmSync(this.dir, { recursive: true, force: true });
    this.home = this.#mkdir('home');
    this.configDir = this.#mkdir('config');
    this.tmp = this.#mkdir('tmp');
    this.applications = this.#mkdir('Applications');
    this.www = this.#mkdir('www');
    // Sockets live here; a short path keeps them under the 108-byte limit.
    this.runtimeDir = mkdtempSync(`/tmp/${this.tag}-`);
    this.fakeLog = path.join(this.dir, 'fake-calls.log');
    this.mountPoint = `/Volumes/PasteloE2E-${this.tag}`;
    this.shots = 0;
    this.apps = [];
    this.desktop = undefined;
    this.server = undefined;
  }

  #mkdir(sub) {
    const p = path.join(this.dir, sub);
    mkdirSync(p, { recursive: true, mode: 0o700 });
    return p;
  }

  get configFile() {
    return path.join(this.configDir, 'config.json');
  }

  readConfig() {
    return JSON.parse(readFileSync(this.configFile, 'utf8'));
  }

  readConfigText() {
    return readFileSync(this.configFile, 'utf8');
  }

  writeConfig(config) {
    writeFileSync(this.configFile, JSON.stringify(config, null, 2));
  }

  /** Calls recorded by the fake programs: [{ program, args }]. */
  fakeCalls() {
    if (!existsSync(this.fakeLog)) return [];
    return readFileSync(this.fakeLog, 'utf8')
      .split('\n')
      .filter(Boolean)
      .map((line) => {
        const [program, ...args] = line.split('\t');
        return { program, args };
      });
  }

  /** The scenario's desktop, of the world's kind; `scale` 2 makes it a HiDPI one, `screen` ('WxHxD') sizes it. */
  async startDesktop({ scale = 1, screen } = {}) {
    this.desktop = await startDesktop(this.display, { env: this.baseEnv(), tag: this.tag, logDir: this.dir, scale, screen });
    return this.desktop;
  }

  async startServer(faults = {}) {
    this.server = await ReleaseServer.start({
      binary: this.settings.releaseServer,
      root: this.www,
      cert: this.settings.cert,
      key: this.settings.key,
      logPath: path.join(this.dir, 'release-server.log'),
      tag: this.tag,
      faults,
    });
    return this.server;
  }

  async stopServer() {
    await this.server?.stop();
    this.server = undefined;
  }

  baseEnv() {
    const keep = ['USER', 'LOGNAME', 'SHELL', 'TERM'];
    const env = {};
    for (const k of keep) if (process.env[k]) env[k] = process.env[k];
    return {
      ...env,
      PATH: [...(this.fakePrograms ? this.settings.fakeBins : []), '/usr/local/bin', '/usr/bin', '/bin', '/usr/sbin', '/sbin'].join(':'),
      HOME: this.home,
      XDG_CONFIG_HOME: path.join(this.home, '.config'),
      XDG_DATA_HOME: path.join(this.home, '.local/share'),
      XDG_CACHE_HOME: path.join(this.home, '.cache'),
      XDG_RUNTIME_DIR: this.runtimeDir,
      TMPDIR: this.tmp,
      NO_AT_BRIDGE: '1',
    };
  }

  /** The application's environment: everything it may read is the scenario's own. */
  appEnv({ language = 'zh-CN', inspectorPort, extra = {} } = {}) {
    return {
      ...this.baseEnv(),
      ...this.desktop.env,
      ...LANGUAGES[language],
      LOCPATH: this.settings.locales,
      PASTELO_CONFIG_DIR: this.configDir,
      SSL_CERT_FILE: this.settings.ca,
      CURL_CA_BUNDLE: this.settings.ca,
      ...(this.fakePrograms ? { PASTELO_FAKE_LOG: this.fakeLog, PASTELO_FAKE_MOUNT_POINT: this.mountPoint } : {}),
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      ...extra,
    };
  }

  get bundle() {
    return path.join(this.applications, 'Pastelo.app');
  }

  /**
   * Puts the application where an installed one lives, <Applications>/Pastelo.app/Contents/
   * MacOS/pastelo-app (a hard link to the build, or a copy), once: the update targets the
   * bundle the running executable is in, and the stand-in bundle is real.
   */
  installApp() {
    const target = path.join(this.bundle, 'Contents', 'MacOS', 'pastelo-app');
    if (existsSync(target)) return target;
    mkdirSync(path.dirname(target), { recursive: true });
    try {
      linkSync(this.settings.app, target);
    } catch {
      copyFileSync(this.settings.app, target);
    }
    return target;
  }

  /** Hidden folders an update left beside the stand-in bundle. */
  bundleLeftovers() {
    return readdirSync(this.applications).filter((name) => stagingPattern('Pastelo.app').test(name));
  }

  /** Starts the application and attaches a WebDriver session to its view. */
  async launch(options = {}) {
    const app = await App.launch(this, options);
    this.apps.push(app);
    return app;
  }

  /** Saves a picture: the page through WebDriver when a session is given, else the screen. */
  async screenshot(label, session) {
    this.shots += 1;
    const file = path.join(this.dir, `${String(this.shots).padStart(2, '0')}-${label}.png`);
    try {
      if (session) writeFileSync(file, await session.screenshot());
      else await this.desktop.screenshot(file);
    } catch (error) {
      console.log(`    (screenshot ${label} failed: ${error.message})`);
    }
    return file;
  }

  async dispose() {
    for (const app of this.apps) await app.close().catch(() => {});
    await this.stopServer().catch(() => {});
    await this.desktop?.stop().catch(() => {});
    const left = await sweep(this.tag);
    if (existsSync(this.mountPoint)) rmSync(this.mountPoint, { recursive: true, force: true });
    rmSync(this.runtimeDir, { recursive: true, force: true });
    return left;
  }
}

export class App {
  constructor(world, child, inspectorPort, binary, index) {
    this.world = world;
    this.child = child;
    this.driver = undefined;
    this.drivers = 0;
    this.inspectorPort = inspectorPort;
    this.driverPort = undefined;
    this.binary = binary;
    this.index = index;
    this.session = undefined;
    this.logPath = child.logPath;
    // The file the process runs: an update's restart runs another one at the same path.
    this.runningInode = statSync(binary).ino;
  }

  static async launch(world, { language = 'zh-CN', binary = world.installApp(), extraEnv = {}, attach = true } = {}) {
    const inspectorPort = await freePort();
    const index = world.apps.length + 1;
    const child = start('pastelo-app', binary, [], {
      env: world.appEnv({ language, inspectorPort, extra: extraEnv }),
      cwd: world.home,
      logPath: path.join(world.dir, `app-${index}.log`),
      tag: world.tag,
    });
    const app = new App(world, child, inspectorPort, binary, index);
    if (attach) await app.attach();
    return app;
  }

  /** A WebKitWebDriver attached to the app's inspector port (a new one when the last ended). */
  async #ensureDriver() {
    if (this.driver?.running && (await driverReady(this.base))) return;
    await this.driver?.stop();
    this.driverPort = await freePort();
    this.drivers += 1;
    this.driver = start('WebKitWebDriver', 'WebKitWebDriver', [`--port=${this.driverPort}`, `--target=127.0.0.1:${this.inspectorPort}`], {
      env: { ...this.world.baseEnv(), ...this.world.desktop.env },
      logPath: path.join(this.world.dir, `webdriver-${this.index}-${this.drivers}.log`),
      tag: this.world.tag,
    });
    await waitFor(async () => {
      if (!this.driver.running) throw new Error(`WebKitWebDriver ended with status ${this.driver.exitCode}`);
      return driverReady(this.base);
    }, { timeout: 15000, what: 'WebKitWebDriver to answer' });
  }

  get pid() {
    return this.child.pid;
  }

  /**
   * Waits until the process has re-executed itself (same pid) as the file now at its
   * path (a new version was put there), then attaches to the new page. Attaching earlier
   * could reach the old page in its last moments.
   */
  async waitForRestart(timeout = 60000) {
    const before = this.runningInode;
    await waitFor(() => {
      this.#assertRunning();
      const running = statSync(`/proc/${this.pid}/exe`).ino;
      return running !== before && running === statSync(this.binary).ino;
    }, { timeout, what: `process ${this.pid} to restart as the new ${this.binary}` });
    this.runningInode = statSync(this.binary).ino;
    await this.attach(timeout);
  }

  get base() {
    return `http://127.0.0.1:${this.driverPort}`;
  }

  log() {
    try {
      return readFileSync(this.logPath, 'utf8');
    } catch {
      return '';
    }
  }

  #assertRunning() {
    if (!this.child.running) {
      throw new Error(`the application ended (status ${this.child.exitCode}, signal ${this.child.signal}); its log:\n${this.log().slice(-3000)}`);
    }
  }

  /** Opens a WebDriver session on the application's own view (again after a restart). */
  async attach(timeout = 30000) {
    if (this.session) {
      await this.session.delete().catch(() => {});
      this.session = undefined;
      this.tray = undefined;
    }
    this.session = await waitFor(async () => {
      this.#assertRunning();
      await this.#ensureDriver();
      return Session.create(this.base, {}, 20000);
    }, { timeout, interval: 250, what: 'a WebDriver session on the application' });
    return this.session;
  }

  // Page access ---------------------------------------------------------------------------

  /** The text the user sees in the page. */
  async bodyText() {
    return this.session.execute('return document.body ? document.body.innerText : ""');
  }

  async waitForText(text, { timeout = 15000 } = {}) {
    return waitFor(async () => (await this.bodyText()).includes(text), { timeout, what: `the page to show "${text}"` });
  }

  async waitForNoText(text, { timeout = 15000 } = {}) {
    return waitFor(async () => !(await this.bodyText()).includes(text), { timeout, what: `"${text}" to leave the page` });
  }

  /** A visible element of `tag` (or any) whose own text contains `text`. */
  async elementWithText(text, tag = '*', { timeout = 15000 } = {}) {
    const literal = xpathLiteral(text);
    const expr = `//${tag}[contains(normalize-space(.), ${literal}) and not(.//${tag}[contains(normalize-space(.), ${literal})])]`;
    return waitFor(async () => {
      for (const element of await this.session.xpathAll(expr)) {
        if (await element.displayed()) return element;
      }
      return undefined;
    }, { timeout, what: `a visible ${tag} with "${text}"` });
  }

  async clickText(text, tag = 'button', options) {
    const element = await this.elementWithText(text, tag, options);
    // A busy button stays focusable and says so with aria-disabled.
    await waitFor(async () => (await element.enabled()) && (await element.attribute('aria-disabled')) !== 'true', { what: `"${text}" to be enabled` });
    await element.click();
    return element;
  }

  async clickLabelled(label, options) {
    const element = await waitFor(async () => {
      for (const e of await this.session.cssAll(`[aria-label="${label}"]`)) if (await e.displayed()) return e;
      return undefined;
    }, { ...options, what: `a visible control labelled "${label}"` });
    await element.click();
    return element;
  }

  async screenshot(label) {
    // Icons come from a web font; a picture taken before it loads shows empty boxes.
    await waitFor(() => this.session.execute('return document.fonts.status === "loaded"'), { timeout: 5000, what: 'the fonts' }).catch(() => {});
    return this.world.screenshot(label, this.session);
  }

  // Process -------------------------------------------------------------------------------

  /** The tray menu on D-Bus (found again after a restart: the process has a new connection). */
  async trayMenu() {
    this.tray ??= await TrayMenu.find(this.world.desktop, this.pid);
    return this.tray;
  }

  async clickTray(label) {
    await (await this.trayMenu()).click(label);
  }

  async waitForExit(timeout = 15000) {
    await waitFor(() => !this.child.running, { timeout, what: 'the application to end' });
    return { code: this.child.exitCode, signal: this.child.signal };
  }

  async close() {
    await this.session?.delete().catch(() => {});
    this.session = undefined;
    await this.child.stop();
    await this.driver?.stop();
  }
}

export function xpathLiteral(text) {
  if (!text.includes('"')) return `"${text}"`;
  if (!text.includes("'")) return `'${text}'`;
  return `concat(${text.split('"').map((part) => `"${part}"`).join(`, '"', `)})`;
}
