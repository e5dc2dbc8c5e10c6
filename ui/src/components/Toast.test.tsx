import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useLanguage } from '../test/i18n';
import { Toast } from './Toast';

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const isShown = (text: string) => !screen.getByText(text).closest('.toast')!.classList.contains('toast--hidden');

describe('Toast', () => {
  beforeAll(() => useLanguage('en-US'));
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows for its duration, then fades for 300 ms before onClose', () => {
    const onClose = vi.fn();
    render(<Toast message="Saved" type="success" isVisible onClose={onClose} />);
    advance(2999);
    expect(isShown('Saved')).toBe(true);
    advance(1);
    expect(isShown('Saved')).toBe(false);
    advance(299);
    expect(onClose).not.toHaveBeenCalled();
    advance(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('hides at once on its cross, yet calls onClose only when its time is up', () => {
    const onClose = vi.fn();
    render(<Toast message="Oops" type="error" isVisible onClose={onClose} duration={1000} />);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(isShown('Oops')).toBe(false);
    advance(1299);
    expect(onClose).not.toHaveBeenCalled();
    advance(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the pointer rests on it', (toast: HTMLElement) => fireEvent.mouseEnter(toast), (toast: HTMLElement) => fireEvent.mouseLeave(toast)],
    ['focus is inside it', () => screen.getByRole('button', { name: 'Close' }).focus(), () => screen.getByRole('button', { name: 'Close' }).blur()],
  ])('stands still while %s, then shows for the rest of its time', (_name, enter, leave) => {
    const onClose = vi.fn();
    render(<Toast message="Saved" isVisible onClose={onClose} />);
    const toast = screen.getByText('Saved').closest('.toast') as HTMLElement;
    advance(2000);
    act(() => enter(toast));
    advance(10_000);
    expect(isShown('Saved')).toBe(true);
    act(() => leave(toast));
    advance(999);
    expect(isShown('Saved')).toBe(true);
    advance(1);
    expect(isShown('Saved')).toBe(false);
    advance(300);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('resumes with at least a second to read after a late pause', () => {
    render(<Toast message="Saved" isVisible onClose={() => {}} />);
    const toast = screen.getByText('Saved').closest('.toast') as HTMLElement;
    advance(2900);
    act(() => void fireEvent.mouseEnter(toast));
    act(() => void fireEvent.mouseLeave(toast));
    advance(999);
    expect(isShown('Saved')).toBe(true);
    advance(1);
    expect(isShown('Saved')).toBe(false);
  });

  it('closes on its cross even while paused, and then leaves when the rest of its time is up', () => {
    const onClose = vi.fn();
    render(<Toast message="Oops" type="error" isVisible onClose={onClose} />);
    const toast = screen.getByText('Oops').closest('.toast') as HTMLElement;
    fireEvent.mouseEnter(toast);
    advance(1000);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(isShown('Oops')).toBe(false);
    advance(3299);
    expect(onClose).not.toHaveBeenCalled();
    advance(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('never closes by itself with a duration of 0', () => {
    const onClose = vi.fn();
    render(<Toast message="Sticky" isVisible onClose={onClose} duration={0} />);
    advance(60_000);
    expect(isShown('Sticky')).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('a closed notice stays closed and the next one gets a fresh 3000 ms', () => {
    // The way the main page keeps one notice: a new one replaces the old and restarts.
    function Host() {
      const [notice, setNotice] = useState<{ id: number; text: string } | undefined>({ id: 1, text: 'First' });
      return (
        <>
          <button onClick={() => setNotice({ id: 2, text: 'Second' })}>next</button>
          {notice && <Toast key={notice.id} message={notice.text} isVisible onClose={() => setNotice(undefined)} />}
        </>
      );
    }
    render(<Host />);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    advance(2000);
    expect(isShown('First')).toBe(false);
    fireEvent.click(screen.getByText('next'));
    advance(2999);
    expect(isShown('Second')).toBe(true);
    advance(301);
    expect(screen.queryByText('Second')).toBeNull();
    expect(screen.queryByText('First')).toBeNull();
  });
});
