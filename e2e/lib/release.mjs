// Publishing a release on a scenario's release server: the images under /pastelo/ and the
// manifest that names them. A release with an image is published as the vendor does it,
// with `pastelo-release manifest`; the tool refuses to write what a scenario needs broken
// (a wrong or missing digest) or empty (no image at all), so those parts are written here.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ORIGIN, MANIFEST_PATH } from './release-server.mjs';

const FIELDS = {
  linux: { url: 'download_url', hash: 'file_hash' },
  macos: { url: 'download_url_mac', hash: 'file_hash_mac' },
};

/** The vendor's release tool of the test build. */
function releaseTool() {
  const tool = process.env.E2E_RELEASE_TOOL;
  if (!tool) throw new Error('E2E_RELEASE_TOOL is not set (e2e/run sets it)');
  return tool;
}

/** Runs the release tool; a refusal throws with its output. */
export function runReleaseTool(args) {
  try {
    return execFileSync(releaseTool(), args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    throw new Error(`pastelo-release ${args[0]} refused: ${error.stderr || error.stdout || error.message}`);
  }
}

// update.json for the given images, written by the tool, and the install.sh it writes
// beside it for a Linux image (undefined without one).
function toolManifest({ version, changelog, force, announcement, images }) {
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'pastelo-e2e-release-'));
  try {
    const changes = path.join(scratch, 'changes.txt');
    writeFileSync(changes, changelog.map((line) => `${line}\n`).join(''));
    const args = ['manifest', '--version', version, '--changelog', changes, '--origin', ORIGIN];
    if (force) args.push('--force');
    for (const [platform, image] of Object.entries(images)) args.push('--image', `${platform}=${image}`);
    if (announcement === undefined) {
      args.push('--no-announcement');
    } else {
      const file = path.join(scratch, 'announcement.json');
      writeFileSync(file, JSON.stringify(announcement));
      args.push('--announcement', file);
    }
    const output = path.join(scratch, 'update.json');
    runReleaseTool([...args, '-o', output]);
    const script = path.join(scratch, 'install.sh');
    return { manifest: JSON.parse(readFileSync(output, 'utf8')), installScript: existsSync(script) ? readFileSync(script, 'utf8') : undefined };
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

/**
 * Publishes `version` in the server folder `www`.
 *   images   { linux, macos }: image files, copied to /pastelo/<their name>. A platform
 *            without an image gets the address of an image never published, and no digest.
 *   digests  { linux, macos }: what a broken release publishes instead of the image's
 *            digest: a text, or null for none at all.
 * Returns { manifest, paths: { linux, macos } } (the images' paths on the server). The
 * install.sh the tool writes for a Linux image is published as /pastelo/install.sh.
 */
export function publishRelease(www, { version, changelog = [], force = false, announcement, images = {}, digests = {} }) {
  const folder = path.join(www, 'pastelo');
  mkdirSync(folder, { recursive: true });
  const published = {};
  for (const [platform, image] of Object.entries(images)) {
    if (!image) continue;
    published[platform] = path.join(folder, path.basename(image));
    if (path.resolve(image) !== published[platform]) copyFileSync(image, published[platform]);
  }
  const written =
    Object.keys(published).length > 0
      ? toolManifest({ version, changelog, force, announcement, images: published })
      : { manifest: { version, force, changelog, ...(announcement !== undefined && { announcement }) } };
  const { manifest } = written;
  // The first-install script is published beside the manifest, as the vendor does.
  if (written.installScript !== undefined) writeFileSync(path.join(folder, 'install.sh'), written.installScript);

  const paths = {};
  for (const [platform, field] of Object.entries(FIELDS)) {
    const name = published[platform] ? path.basename(published[platform]) : `Pastelo-${version}-${platform}.unpublished`;
    paths[platform] = `/pastelo/${name}`;
    manifest[field.url] = `${ORIGIN}${paths[platform]}`;
    if (platform in digests) {
      if (digests[platform] === null) delete manifest[field.hash];
      else manifest[field.hash] = digests[platform];
    }
  }
  writeFileSync(path.join(www, MANIFEST_PATH), JSON.stringify(manifest, null, 2));
  return { manifest, paths };
}
