// The update dialogs load together, on first use, from one chunk.
export { ForcedUpdateDialog } from './ForcedUpdateDialog';
export { OptionalUpdateDialog } from './OptionalUpdateDialog';
export { ReleaseNotesDialog } from './ReleaseNotesDialog';
