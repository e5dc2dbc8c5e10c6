// Real key presses: WebDriver key actions, which WebKitWebDriver turns into key events of
// the view, as a keyboard would send them (a script's synthetic events would not move focus).

export const KEY = { tab: '\uE004', enter: '\uE007', escape: '\uE00C', shift: '\uE008' };

/** Presses `key` once, with Shift held when asked. */
export async function press(app, key, { shift = false } = {}) {
  const actions = [];
  if (shift) actions.push({ type: 'keyDown', value: KEY.shift });
  actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key });
  if (shift) actions.push({ type: 'keyUp', value: KEY.shift });
  await app.session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

/**
 * Where the keyboard focus is: whether the page has it at all, whether it lies inside the
 * element `selector` (the element itself included), and a short description of it.
 */
export async function focusIn(app, selector) {
  return app.session.execute(`
    const active = document.activeElement;
    const container = document.querySelector(arguments[0]);
    const describe = (e) => !e ? 'nothing' : e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') +
      (e.getAttribute('aria-label') ? '[aria-label="' + e.getAttribute('aria-label') + '"]' : '') +
      (e.className && typeof e.className === 'string' ? '.' + e.className.split(' ')[0] : '') +
      (e.innerText ? ' "' + e.innerText.trim().slice(0, 30) + '"' : '');
    return {
      pageHasFocus: document.hasFocus(),
      inside: !!container && !!active && container.contains(active),
      active: describe(active),
    };
  `, selector);
}
