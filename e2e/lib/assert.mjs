// Assertions with messages that say what the user would have seen.
import assert from 'node:assert/strict';

export { assert };

export function includes(haystack, needle, what = 'text') {
  if (!String(haystack).includes(needle)) {
    throw new assert.AssertionError({ message: `${what} does not contain ${JSON.stringify(needle)}:\n${haystack}` });
  }
}

export function excludes(haystack, needle, what = 'text') {
  if (String(haystack).includes(needle)) {
    throw new assert.AssertionError({ message: `${what} unexpectedly contains ${JSON.stringify(needle)}:\n${haystack}` });
  }
}
