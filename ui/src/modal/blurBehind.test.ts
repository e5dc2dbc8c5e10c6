import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { type BlurRequest, filterBelow, PAGE_ORDER, useBlurBehind, useBlurFromAbove } from './blurBehind';

const PANEL = { order: 0, radius: 2 };
const OFFER = { order: 1, radius: 4 };
const NOTES = { order: 3, radius: 2 };

describe('blur behind overlays', () => {
  it.each<[string, BlurRequest[], number, string | undefined]>([
    ['nothing asked', [], PAGE_ORDER, undefined],
    ['the page under the panel', [PANEL], PAGE_ORDER, 'blur(2px)'],
    ['the panel itself', [PANEL], 0, undefined],
    ['the page under the panel and an offer, lowest first', [OFFER, PANEL], PAGE_ORDER, 'blur(2px) blur(4px)'],
    ['the panel under an offer', [OFFER, PANEL], 0, 'blur(4px)'],
    ['an offer under the notes', [PANEL, NOTES, OFFER], 1, 'blur(2px)'],
    ['the top overlay', [PANEL, NOTES, OFFER], 3, undefined],
  ])('%s', (_name, requests, order, expected) => {
    expect(filterBelow(requests, order)).toBe(expected);
  });

  it('blurs what lies below only while the overlay is active, and stops when it goes', () => {
    const below = renderHook(() => useBlurFromAbove(PAGE_ORDER));
    const beside = renderHook(() => useBlurFromAbove(1));
    const hidden = renderHook(() => useBlurFromAbove(PAGE_ORDER, false));
    const overlay = renderHook(({ active }) => useBlurBehind(active, 1, 4), { initialProps: { active: false } });
    expect(below.result.current).toBeUndefined();

    act(() => overlay.rerender({ active: true }));
    expect(below.result.current).toEqual({ filter: 'blur(4px)' });
    expect(beside.result.current).toBeUndefined();
    expect(hidden.result.current).toBeUndefined();

    act(() => overlay.rerender({ active: false }));
    expect(below.result.current).toBeUndefined();
    act(() => overlay.rerender({ active: true }));
    act(() => overlay.unmount());
    expect(below.result.current).toBeUndefined();
  });

  it('blurs only once the overlay has arrived, and stops at once when it leaves', () => {
    vi.useFakeTimers();
    try {
      const below = renderHook(() => useBlurFromAbove(PAGE_ORDER));
      const overlay = renderHook(({ active }) => useBlurBehind(active, 0, 2, 300), { initialProps: { active: false } });
      act(() => overlay.rerender({ active: true }));
      act(() => void vi.advanceTimersByTime(299));
      expect(below.result.current).toBeUndefined();
      act(() => void vi.advanceTimersByTime(1));
      expect(below.result.current).toEqual({ filter: 'blur(2px)' });
      act(() => overlay.rerender({ active: false }));
      expect(below.result.current).toBeUndefined();
      // Leaving before it arrived: no blur comes late.
      act(() => overlay.rerender({ active: true }));
      act(() => overlay.rerender({ active: false }));
      act(() => void vi.advanceTimersByTime(1000));
      expect(below.result.current).toBeUndefined();
    } finally {
      vi.useRealTimers();
    }
  });
});
