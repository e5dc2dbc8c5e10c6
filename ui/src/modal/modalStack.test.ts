import { afterEach, describe, expect, it, vi } from 'vitest';
import { setHomeFocus } from './focus';
import { type ModalLayer, openLayer, restoreFocus } from './modalStack';

const press = (key: string, shiftKey = false) => {
  const event = new KeyboardEvent('keydown', { key, shiftKey, cancelable: true, bubbles: true });
  (document.activeElement ?? document).dispatchEvent(event);
  return event;
};
const escape = () => press('Escape');

/** A layer element with buttons named by `labels`; jsdom lays nothing out, so each gets a box. */
function layerElement(labels: string[]): HTMLElement {
  const container = document.createElement('div');
  container.tabIndex = -1;
  for (const label of labels) {
    const button = document.createElement('button');
    button.textContent = label;
    button.getClientRects = () => [new DOMRect(0, 0, 10, 10)] as unknown as DOMRectList;
    container.append(button);
  }
  document.body.append(container);
  return container;
}
const button = (container: HTMLElement, label: string) =>
  [...container.querySelectorAll('button')].find((b) => b.textContent === label)!;
const focused = () => document.activeElement?.textContent;

describe('modal layers', () => {
  const closers: (() => void)[] = [];
  afterEach(() => {
    closers.splice(0).forEach((close) => close());
    document.body.replaceChildren();
    setHomeFocus(null);
  });
  const open = (order: number, extra: Partial<ModalLayer> = {}) => {
    const onEscape = vi.fn();
    const container = extra.container ?? layerElement(['only']);
    closers.push(openLayer({ order, onEscape, container, refocus: () => container.querySelector('button')?.focus(), ...extra }));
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
    expect(escape().defaultPrevented).toBe(true);
    closers.splice(0).forEach((close) => close());
    expect(escape().defaultPrevented).toBe(false);
  });

  it('takes Tab round the top layer only, both ways, wherever focus was', () => {
    const panel = layerElement(['close', 'change', 'check']);
    open(0, { container: panel });
    const behind = layerElement(['behind']);
    button(panel, 'check').focus();
    const walked = [1, 2, 3].map(() => (press('Tab').defaultPrevented ? focused() : 'engine'));
    expect(walked).toEqual(['close', 'change', 'check']);
    press('Tab', true);
    expect(focused()).toBe('change');
    // From outside the layer, Tab enters at its first control and Shift+Tab at its last.
    button(behind, 'behind').focus();
    press('Tab', true);
    expect(focused()).toBe('check');
    button(behind, 'behind').focus();
    press('Tab');
    expect(focused()).toBe('close');
  });

  it('skips disabled and inert controls', () => {
    const panel = layerElement(['close', 'busy', 'hidden']);
    button(panel, 'busy').disabled = true;
    button(panel, 'hidden').setAttribute('inert', '');
    open(0, { container: panel });
    button(panel, 'close').focus();
    press('Tab');
    expect(focused()).toBe('close');
  });

  it('moves focus that lands on the layer itself back to the control that had it', () => {
    const panel = layerElement(['close', 'change']);
    open(0, { container: panel });
    button(panel, 'change').focus();
    panel.focus();
    expect(focused()).toBe('change');
  });

  it('restores lost focus into the top layer, or to the home control when none is open', () => {
    const home = layerElement(['gear']);
    setHomeFocus(button(home, 'gear'));
    const panel = layerElement(['close', 'change']);
    open(0, { container: panel });
    button(panel, 'change').focus();
    (document.activeElement as HTMLElement).blur();
    expect(restoreFocus()).toBe(true);
    expect(focused()).toBe('change');
    closers.splice(0).forEach((close) => close());
    (document.activeElement as HTMLElement).blur();
    expect(restoreFocus()).toBe(true);
    expect(focused()).toBe('gear');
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
    open(3, { dialog: notes, container: notes });
    open(1, { dialog: offer, container: offer });
    expect(shown).toEqual(['notes', 'offer', 'notes']);
    closers.splice(0).forEach((close) => close());
    expect(notes.hasAttribute('open') || offer.hasAttribute('open')).toBe(false);
  });
});
