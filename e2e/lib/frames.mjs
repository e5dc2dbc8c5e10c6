// Frames the real view draws: requestAnimationFrame runs once per rendering update, so its
// callbacks while something moves count the frames the user saw.

/**
 * Runs `action` (statements run in the page) and records every frame for `ms`
 * milliseconds from then on: its time after the action and, when `selector` is given, the
 * left edge of that element (where a sliding panel was drawn). Returns { frames, lefts }.
 */
export async function framesDuring(app, action, { ms = 600, selector } = {}) {
  return app.session.execute(`
    const [ms, selector] = arguments;
    return new Promise((resolve) => {
      const frames = [];
      const lefts = [];
      let start;
      const tick = (now) => {
        const element = selector && document.querySelector(selector);
        frames.push(Math.round(now - start));
        if (element) lefts.push(Math.round(element.getBoundingClientRect().left));
        if (now - start < ms) requestAnimationFrame(tick);
        else resolve({ frames, lefts });
      };
      start = performance.now();
      requestAnimationFrame(tick);
      // The page's policy refuses eval; the action is part of this script instead.
      ${action}
    });
  `, ms, selector ?? null);
}

/** Minimum, median and maximum of a list of counts, as "min–max (median m)". */
export function spread(counts) {
  const sorted = [...counts].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `${sorted[0]}–${sorted.at(-1)} (median ${median})`;
}
