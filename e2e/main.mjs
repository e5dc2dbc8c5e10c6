// Entry of the end-to-end suite (started by e2e/run, which builds and prepares what is below).
import { mkdirSync } from 'node:fs';
import { DISPLAY_KINDS } from './lib/display.mjs';
import { runAll } from './lib/runner.mjs';
import './scenarios/first-start.e2e.mjs';
import './scenarios/settings.e2e.mjs';
import './scenarios/links.e2e.mjs';
import './scenarios/optional-update.e2e.mjs';
import './scenarios/update-refusals.e2e.mjs';
import './scenarios/offline.e2e.mjs';
import './scenarios/tray.e2e.mjs';
import './scenarios/linux-update.e2e.mjs';
import './scenarios/first-install.e2e.mjs';
import './scenarios/keyboard.e2e.mjs';
import './scenarios/focus-panel.e2e.mjs';
import './scenarios/desktop.e2e.mjs';
import './scenarios/language.e2e.mjs';

function required(name) {
  const value = process.env[name];
  if (!value) {
    console.error(`e2e: ${name} is not set (start the suite with e2e/run)`);
    process.exit(2);
  }
  return value;
}

const settings = {
  root: required('E2E_ROOT'),
  outDir: required('E2E_OUT'),
  app: required('E2E_APP'),
  linuxBuild: required('E2E_LINUX_BUILD'),
  releaseServer: required('E2E_RELEASE_SERVER'),
  ca: required('E2E_CA'),
  cert: required('E2E_CERT'),
  key: required('E2E_KEY'),
  runTag: required('E2E_RUN_TAG'),
  fakeBins: required('E2E_FAKE_BINS').split(':'),
  locales: required('E2E_LOCPATH'),
};
mkdirSync(settings.outDir, { recursive: true });

const displays = (process.env.E2E_DISPLAYS ?? DISPLAY_KINDS.join(' ')).split(/[\s,]+/).filter(Boolean);
const unknown = displays.filter((d) => !DISPLAY_KINDS.includes(d));
if (unknown.length > 0) {
  console.error(`e2e: E2E_DISPLAYS names ${unknown.join(', ')}; known: ${DISPLAY_KINDS.join(', ')}`);
  process.exit(2);
}
const { passed, failed, results } = await runAll(settings, process.env.E2E_ONLY, displays);
const started = Number(process.env.E2E_STARTED ?? 0);
const built = Number(process.env.E2E_BUILT ?? 0);
if (started && built) {
  const now = Math.round(Date.now() / 1000);
  const perDisplay = displays
    .map((d) => {
      const mine = results.filter((r) => r.display === d);
      return `${d} ${Math.round(mine.reduce((sum, r) => sum + r.seconds, 0))} s for ${mine.length}`;
    })
    .join(', ');
  console.log(`\ne2e: ${now - started} s in all (build ${built - started} s, scenarios ${now - built} s: ${perDisplay}); output in ${settings.outDir}`);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
