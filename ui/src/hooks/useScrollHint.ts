import { useLayoutEffect, useRef, useState } from 'react';

export interface ScrollHint {
  /** There is more above what shows. */
  above: boolean;
  /** There is more below what shows. */
  below: boolean;
}

const NONE: ScrollHint = { above: false, below: false };

/**
 * Tells whether a scrolling box hides part of its content, so it can show that it does;
 * overlay scroll bars (GTK's) are invisible until used. `content` changes re-measure.
 */
export function useScrollHint<T extends HTMLElement>(content: unknown) {
  const ref = useRef<T>(null);
  const [hint, setHint] = useState<ScrollHint>(NONE);

  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    const measure = () => {
      // A pixel of slack: fractional layouts leave sub-pixel remainders.
      const above = box.scrollTop > 1;
      const below = box.scrollTop + box.clientHeight < box.scrollHeight - 1;
      setHint((current) => (current.above === above && current.below === below ? current : { above, below }));
    };
    measure();
    box.addEventListener('scroll', measure, { passive: true });
    // The box resizes with the window; its items re-wrap when the fonts arrive.
    const observer = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(measure);
    observer?.observe(box);
    for (const child of box.children) observer?.observe(child);
    return () => {
      box.removeEventListener('scroll', measure);
      observer?.disconnect();
    };
  }, [content]);

  return { ref, hint };
}
