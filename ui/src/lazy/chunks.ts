import { lazyModule } from './lazyModule';

// What the first screen does without: the settings panel's sections (with the markdown
// renderer of its announcement) and the update dialogs, each in a chunk of its own.
export const settingsChunk = lazyModule(() => import('../components/settings/SettingsSections'));
export const updateDialogsChunk = lazyModule(() => import('../components/update/dialogs'));

export function preloadChunks(): Promise<unknown> {
  return Promise.all([settingsChunk.preload(), updateDialogsChunk.preload()]);
}
