// @vitest-environment node
import { beforeAll, describe, expect, it } from 'vitest';
import { axesOf, shapeToGlyphs, subsetIconFont, ttfOf } from '../../scripts/iconFont';
import { ICON_NAMES } from './iconNames';

describe('the icon font the build ships', () => {
  let subset: Uint8Array;
  let ttf: Uint8Array;
  beforeAll(async () => {
    subset = await subsetIconFont(ICON_NAMES);
    ttf = await ttfOf(subset);
  }, 30_000);

  it('draws every icon the page names as one glyph of its own', () => {
    const glyphs = shapeToGlyphs(ttf, ICON_NAMES);
    for (const name of ICON_NAMES) expect(glyphs.get(name), name).toBeGreaterThan(0);
    expect(new Set(glyphs.values()).size).toBe(ICON_NAMES.length);
  });

  it('keeps no other icon, though their names share the same letters', () => {
    const others = shapeToGlyphs(ttf, ['home', 'check', 'circle', 'settings', 'update', 'speed_camera']);
    expect([...others.values()]).toEqual(Array(6).fill(undefined));
    expect(subset.byteLength).toBeLessThan(64 * 1024);
  });

  it('keeps every variation axis', () => {
    expect(axesOf(ttf)).toEqual(['FILL', 'GRAD', 'opsz', 'wght']);
  });

  it('refuses a name the font does not know', async () => {
    await expect(subsetIconFont([...ICON_NAMES, 'no_such_icon'])).rejects.toThrow(/no_such_icon/);
  });
});
