// Cuts the Material Symbols font down to the icons the page names, keeping every
// variation axis (FILL, wght, GRAD, opsz). Subsetting by the letters of the names alone
// would keep every icon: each ligature is made of the same letters. So the icons' own
// glyphs are found by shaping their names, and the subset keeps those glyphs, the letters
// and only the ligatures that lead to them (no layout closure). The font swaps in a
// separately drawn glyph for fully filled icons (a feature variation); shaping across the
// design space finds those too, or filled icons would show the seams of their overlaps.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import * as hb from 'harfbuzzjs';

const require = createRequire(import.meta.url);
const woff2 = require('wawoff2') as {
  compress(font: Uint8Array): Promise<Uint8Array>;
  decompress(font: Uint8Array): Promise<Uint8Array>;
};

export const ICON_FONT_SOURCE = require.resolve('material-symbols/material-symbols-outlined.woff2');

const HB_MEMORY_MODE_WRITABLE = 2;
const HB_SUBSET_FLAGS_SET_OVERLAPS_FLAG = 0x10;
const HB_SUBSET_FLAGS_NO_LAYOUT_CLOSURE = 0x200;

function fontOf(ttf: Uint8Array) {
  return new hb.Font(new hb.Face(new hb.Blob(ttf), 0));
}

/** The one glyph a text shapes to with the font's current variations, if it becomes one. */
function shapeToGlyph(font: hb.Font, text: string): number | undefined {
  const buffer = new hb.Buffer();
  buffer.addText(text);
  buffer.guessSegmentProperties();
  hb.shape(font, buffer);
  const infos = buffer.getGlyphInfos();
  return infos.length === 1 && infos[0]!.codepoint !== 0 ? infos[0]!.codepoint : undefined;
}

/** The glyph each text shapes to at the default design; a text that does not become one glyph gets none. */
export function shapeToGlyphs(ttf: Uint8Array, texts: readonly string[]): Map<string, number | undefined> {
  const font = fontOf(ttf);
  return new Map(texts.map((text) => [text, shapeToGlyph(font, text)]));
}

/** Points across each axis: its ends, its default, and steps in between (closer near the ends, where swaps sit). */
function samples({ min, default: middle, max }: { min: number; default: number; max: number }): number[] {
  const steps = [0, 0.25, 0.5, 0.75, 0.9, 0.95, 0.99, 1].map((f) => min + (max - min) * f);
  return [...new Set([...steps, middle])];
}

/** Every glyph the texts shape to anywhere in the font's design space. */
function glyphsAcrossDesignSpace(ttf: Uint8Array, texts: readonly string[]): Set<number> {
  const font = fontOf(ttf);
  const axes = Object.values(new hb.Face(new hb.Blob(ttf), 0).getAxisInfos());
  let points: string[][] = [[]];
  for (const axis of axes) points = points.flatMap((point) => samples(axis).map((value) => [...point, `${axis.tag}=${value}`]));
  const glyphs = new Set<number>();
  for (const point of points) {
    font.setVariations(point.map((setting) => hb.Variation.fromString(setting)!));
    for (const text of texts) {
      const glyph = shapeToGlyph(font, text);
      if (glyph !== undefined) glyphs.add(glyph);
    }
  }
  return glyphs;
}

/** The variation axes of a font, by tag. */
export function axesOf(ttf: Uint8Array): string[] {
  return Object.keys(new hb.Face(new hb.Blob(ttf), 0).getAxisInfos()).sort();
}

interface SubsetExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  malloc(size: number): number;
  free(pointer: number): void;
  hb_blob_create(data: number, length: number, mode: number, userData: number, destroy: number): number;
  hb_blob_destroy(blob: number): void;
  hb_blob_get_data(blob: number, length: number): number;
  hb_blob_get_length(blob: number): number;
  hb_face_create(blob: number, index: number): number;
  hb_face_destroy(face: number): void;
  hb_face_reference_blob(face: number): number;
  hb_set_add(set: number, value: number): void;
  hb_subset_input_create_or_fail(): number;
  hb_subset_input_destroy(input: number): void;
  hb_subset_input_unicode_set(input: number): number;
  hb_subset_input_glyph_set(input: number): number;
  hb_subset_input_get_flags(input: number): number;
  hb_subset_input_set_flags(input: number, flags: number): void;
  hb_subset_or_fail(face: number, input: number): number;
}

async function subsetter(): Promise<SubsetExports> {
  const wasm = await readFile(require.resolve('harfbuzzjs/dist/harfbuzz-subset.wasm'));
  const { instance } = await WebAssembly.instantiate(wasm);
  const exports = instance.exports as unknown as SubsetExports;
  // A reactor module: its static constructors run here, once.
  exports._initialize();
  return exports;
}

/** A TrueType font with only the given glyphs and characters, and the ligatures among them. */
async function subsetTtf(ttf: Uint8Array, unicodes: Iterable<number>, glyphs: Iterable<number>): Promise<Uint8Array> {
  const x = await subsetter();
  const data = x.malloc(ttf.byteLength);
  new Uint8Array(x.memory.buffer).set(ttf, data);
  const blob = x.hb_blob_create(data, ttf.byteLength, HB_MEMORY_MODE_WRITABLE, 0, 0);
  const face = x.hb_face_create(blob, 0);
  x.hb_blob_destroy(blob);
  const input = x.hb_subset_input_create_or_fail();
  if (!input) throw new Error('hb-subset: no input');
  for (const unicode of unicodes) x.hb_set_add(x.hb_subset_input_unicode_set(input), unicode);
  for (const glyph of glyphs) x.hb_set_add(x.hb_subset_input_glyph_set(input), glyph);
  // The filled and bold instances overlap their contours; without the flag, rasterisers
  // draw the seams of the overlaps.
  const flags = HB_SUBSET_FLAGS_NO_LAYOUT_CLOSURE | HB_SUBSET_FLAGS_SET_OVERLAPS_FLAG;
  x.hb_subset_input_set_flags(input, x.hb_subset_input_get_flags(input) | flags);
  const subset = x.hb_subset_or_fail(face, input);
  x.hb_subset_input_destroy(input);
  x.hb_face_destroy(face);
  if (!subset) throw new Error('hb-subset failed');
  const result = x.hb_face_reference_blob(subset);
  const start = x.hb_blob_get_data(result, 0);
  const bytes = new Uint8Array(x.memory.buffer).slice(start, start + x.hb_blob_get_length(result));
  x.hb_blob_destroy(result);
  x.hb_face_destroy(subset);
  x.free(data);
  return bytes;
}

/** The icon font (WOFF2) cut to the named icons; fails for a name the font does not know. */
export async function subsetIconFont(names: readonly string[], source = ICON_FONT_SOURCE): Promise<Uint8Array> {
  const ttf = await woff2.decompress(await readFile(source));
  const glyphs = shapeToGlyphs(ttf, names);
  const unknown = names.filter((name) => glyphs.get(name) === undefined);
  if (unknown.length > 0) throw new Error(`The icon font has no icon named ${unknown.join(', ')}`);
  const letters = new Set([...names.join('')].map((c) => c.codePointAt(0)!));
  return woff2.compress(await subsetTtf(ttf, letters, glyphsAcrossDesignSpace(ttf, names)));
}

export async function ttfOf(woff2Font: Uint8Array): Promise<Uint8Array> {
  return woff2.decompress(woff2Font);
}
