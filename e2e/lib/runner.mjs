// Runs the scenarios one after another (they share the release server's fixed port and the
// machine's two cores), each in its own world, once per display server, and prints a
// closing count. The builds are shared: every pass runs the same binaries.
import { appendFileSync } from 'node:fs';
import path from 'node:path';
import { DISPLAY_KINDS } from './display.mjs';
import { World } from './world.mjs';

const registry = [];

/**
 * Registers a scenario. `blockedBy` names a known fault elsewhere that makes it fail; the
 * scenario still runs and counts, and the note is printed with its result. `fakePrograms`
 * false runs it with the system's programs only (see World). `displays` lists the display
 * servers it runs on (every one unless it needs something only one of them has).
 * `foreignComplaints` lists GLib/GTK lines that the scenario's steps draw from GTK itself
 * ({ line: RegExp, why }), which then do not count against the application.
 */
export function scenario(name, body, { timeout = 180000, blockedBy, fakePrograms = true, displays = DISPLAY_KINDS, foreignComplaints = [] } = {}) {
  registry.push({ name, body, timeout, blockedBy, fakePrograms, displays, foreignComplaints });
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms / 1000} s`)), ms);
    }),
  ]);
}

// A GLib log line of the application's own process (GTK, GDK, GLib, GObject, GIO...):
// "(com.norvale.pastelo-app:1234): Gtk-CRITICAL **: 12:00:00.000: ...". The web view's own
// processes (WebKitWebProcess) and the desktop's are not the application's making.
const OWN_COMPLAINT = /^\((?:com\.norvale\.)?pastelo-app:\d+\): [\w-]+-(?:CRITICAL|WARNING) \*\*/;

/** The application's own GLib/GTK criticals and warnings in a scenario's logs. */
export function ownComplaints(world, foreign = []) {
  return world.apps.flatMap((app) =>
    app
      .log()
      .split('\n')
      .filter((line) => OWN_COMPLAINT.test(line) && !foreign.some((f) => f.line.test(line)))
      .map((line) => `${path.basename(app.logPath)}: ${line}`),
  );
}

export async function runAll(settings, only, displays = DISPLAY_KINDS) {
  const runs = [];
  for (const display of displays) {
    for (const s of registry) {
      const name = `${s.name} [${display}]`;
      if (s.displays.includes(display) && (!only || new RegExp(only).test(name))) runs.push({ ...s, name, display });
    }
  }
  const results = [];
  const summary = path.join(settings.outDir, 'results.txt');
  let index = 0;
  for (const s of runs) {
    index += 1;
    const started = Date.now();
    console.log(`\n▶ ${s.name}`);
    const slug = s.name.split(':')[0].replace(/[^a-z0-9]+/gi, '-').replace(/^-|-$/g, '').toLowerCase().slice(0, 40);
    const world = new World(settings, `${String(index).padStart(2, '0')}-${s.display}-${slug}`, index, {
      display: s.display,
      fakePrograms: s.fakePrograms,
    });
    let error;
    try {
      await withTimeout(Promise.resolve().then(() => s.body(world)), s.timeout, s.name);
    } catch (e) {
      error = e;
      if (world.desktop) await world.screenshot('failure').catch(() => {});
    }
    const left = await world.dispose().catch((e) => {
      console.log(`    cleanup failed: ${e.message}`);
      return [];
    });
    // Every scenario also holds the application to a clean standard error.
    const complaints = ownComplaints(world, s.foreignComplaints);
    if (!error && complaints.length > 0) {
      error = new Error(`the application wrote GLib/GTK criticals or warnings on standard error:\n${complaints.join('\n')}`);
    }
    if (left.length > 0) console.log(`    swept ${left.length} leftover process(es): ${left.join(' ')}`);
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    if (error) {
      console.log(`✖ ${s.name} (${seconds} s)`);
      console.log(indent(error.stack ?? String(error)));
      if (s.blockedBy) console.log(indent(`known fault: ${s.blockedBy}`));
      for (const app of world.apps) {
        const tail = app.log().split('\n').slice(-25).join('\n');
        if (tail.trim()) console.log(indent(`last lines of ${path.relative(process.cwd(), app.logPath)}:\n${tail}`));
      }
      console.log(indent(`output: ${path.relative(process.cwd(), world.dir)}`));
    } else {
      console.log(`✔ ${s.name} (${seconds} s)`);
    }
    results.push({ name: s.name, display: s.display, ok: !error, seconds: Number(seconds) });
    appendFileSync(summary, `${error ? 'FAIL' : 'PASS'}\t${seconds}s\t${s.name}${error ? `\t${String(error.message).split('\n')[0]}` : ''}\n`);
  }
  const passed = results.filter((r) => r.ok).length;
  return { passed, failed: results.length - passed, results };
}

function indent(text) {
  return String(text)
    .split('\n')
    .map((l) => `    ${l}`)
    .join('\n');
}
