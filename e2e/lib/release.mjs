// Publishing a release on a scenario's release server: the images under /pastelo/ and the
// manifest that names them with their SHA-256. The one place that writes manifests; it
// stands in for the release tool (`pastelo-release manifest …`) until that exists.
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { ORIGIN, MANIFEST_PATH, sha256File } from './release-server.mjs';

const FIELDS = {
  linux: { url: 'download_url', hash: 'file_hash' },
  macos: { url: 'download_url_mac', hash: 'file_hash_mac' },
};

/**
 * Publishes `version` in the server folder `www`.
 *   images   { linux, macos }: image files, copied to /pastelo/<their name>. The manifest
 *            needs both addresses: a platform without an image gets the address of an
 *            image never published, and no digest.
 *   digests  { linux, macos }: what a broken release publishes instead of the image's
 *            digest: a text, or null for none at all.
 * Returns { manifest, paths: { linux, macos } } (the images' paths on the server).
 */
export function publishRelease(www, { version, changelog = [], force = false, announcement, images = {}, digests = {} }) {
  const folder = path.join(www, 'pastelo');
  mkdirSync(folder, { recursive: true });
  const manifest = { version, force, changelog };
  const paths = {};
  for (const [platform, field] of Object.entries(FIELDS)) {
    const image = images[platform];
    const name = image ? path.basename(image) : `Pastelo-${version}-${platform}.unpublished`;
    paths[platform] = `/pastelo/${name}`;
    manifest[field.url] = `${ORIGIN}${paths[platform]}`;
    if (image && path.resolve(image) !== path.join(folder, name)) copyFileSync(image, path.join(folder, name));
    const digest = platform in digests ? digests[platform] : image ? sha256File(image) : null;
    if (digest !== null) manifest[field.hash] = digest;
  }
  if (announcement !== undefined) manifest.announcement = announcement;
  writeFileSync(path.join(www, MANIFEST_PATH), JSON.stringify(manifest, null, 2));
  return { manifest, paths };
}
