import { afterEach, describe, expect, it, vi } from 'vitest';
import { openLayer } from './modalStack';

const escape = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }));

describe('modal layers', () => {
  const closers: (() => void)[] = [];
  afterEach(() => closers.splice(0).forEach((close) => close()));
  const open = (order: number) => {
    const onEscape = vi.fn();
    closers.push(openLayer({ order, onEscape }));
    return onEscape;
  };

  it('hands Escape to the layer on top by order, whichever opened first', () => {
    const notes = open(3);
    const offer = open(1);
    escape();
    expect(notes).toHaveBeenCalledTimes(1);
    expect(offer).not.toHaveBeenCalled();
    closers.shift()!();
    escape();
    expect(offer).toHaveBeenCalledTimes(1);
  });

  it('keeps Escape from the engine while a layer is open, and lets it be when none is', () => {
    open(0);
    const event = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    document.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    closers.splice(0).forEach((close) => close());
    const after = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    document.dispatchEvent(after);
    expect(after.defaultPrevented).toBe(false);
  });

  it('shows a dialog modally while its layer is open and puts later-ordered dialogs back on top', () => {
    const shown: string[] = [];
    const dialog = (name: string) => {
      const element = document.createElement('dialog');
      element.showModal = () => {
        element.setAttribute('open', '');
        shown.push(name);
      };
      return element;
    };
    const notes = dialog('notes');
    const offer = dialog('offer');
    closers.push(openLayer({ order: 3, onEscape: () => {}, dialog: notes }));
    closers.push(openLayer({ order: 1, onEscape: () => {}, dialog: offer }));
    expect(shown).toEqual(['notes', 'offer', 'notes']);
    closers.splice(0).forEach((close) => close());
    expect(notes.hasAttribute('open') || offer.hasAttribute('open')).toBe(false);
  });
});
