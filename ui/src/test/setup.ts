import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach, beforeAll } from 'vitest';
import { preloadChunks } from '../lazy/chunks';
import { trackFocus } from '../modal/focus';

// jsdom knows <dialog> but not its modal methods; enough of them for the page's dialogs.
if (typeof HTMLDialogElement !== 'undefined' && !HTMLDialogElement.prototype.showModal) {
  HTMLDialogElement.prototype.showModal = function showModal(this: HTMLDialogElement) {
    this.setAttribute('open', '');
  };
  HTMLDialogElement.prototype.close = function close(this: HTMLDialogElement) {
    if (!this.hasAttribute('open')) return;
    this.removeAttribute('open');
    this.dispatchEvent(new Event('close'));
  };
}

// As when the page has been idle once: panels and dialogs render at once, as the tests expect.
beforeAll(async () => {
  if (typeof window === 'undefined') return;
  trackFocus();
  await preloadChunks();
});

afterEach(() => {
  if (typeof window === 'undefined') return;
  cleanup();
  delete window.pasteloBridge;
});
