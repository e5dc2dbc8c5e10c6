// The release server of a scenario: pastelo-release-server over TLS on the port the test
// build was pointed at, serving a directory that the scenario fills (lib/release.mjs).
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import https from 'node:https';
import { connect } from 'node:net';
import { start } from './processes.mjs';
import { waitFor } from './wait.mjs';

export const ORIGIN = 'https://localhost:47443';
export const PORT = 47443;
export const MANIFEST_PATH = '/pastelo/update.json';

export function sha256File(file) {
  return createHash('sha256').update(readFileSync(file)).digest('hex');
}

function portAnswers(port) {
  return new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

export class ReleaseServer {
  constructor(child, root, logPath) {
    this.child = child;
    this.root = root;
    this.logPath = logPath;
  }

  /** Starts the server on PORT; `faults` maps a path to a fault text ("pause=40,chunk=65536"). */
  static async start({ binary, root, cert, key, logPath, tag, faults = {} }) {
    // A previous scenario's server may still hold the port for a moment.
    await waitFor(async () => !(await portAnswers(PORT)), { timeout: 10000, what: `port ${PORT} to be free` });
    const args = ['--root', root, '--host', '127.0.0.1', '--port', String(PORT), '--cert', cert, '--key', key];
    for (const [p, fault_text] of Object.entries(faults)) args.push('--fault', `${p}=${fault_text}`);
    const child = start('release-server', binary, args, { logPath, tag });
    await waitFor(async () => {
      if (!child.running) throw new Error(`release server ended: ${readFileSync(logPath, 'utf8')}`);
      return portAnswers(PORT);
    }, { timeout: 10000, what: 'the release server to listen' });
    return new ReleaseServer(child, root, logPath);
  }

  /** Paths requested so far, read from the server's own record. */
  async requests(caFile) {
    const text = await httpsGet(`${ORIGIN}/__fixture/requests`, caFile);
    return text.split('\n').filter(Boolean);
  }

  async stop() {
    await this.child.stop();
  }
}

/** A GET over TLS that trusts only the run's CA. */
export async function httpsGet(url, caFile) {
  return new Promise((resolve, reject) => {
    const req = https.get(url, { ca: readFileSync(caFile) }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => (body += chunk));
      res.on('end', () => (res.statusCode === 200 ? resolve(body) : reject(new Error(`${url}: ${res.statusCode}`))));
    });
    req.on('error', reject);
    req.setTimeout(5000, () => req.destroy(new Error(`${url}: time-out`)));
  });
}
