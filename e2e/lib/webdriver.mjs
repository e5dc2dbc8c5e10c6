// A small W3C WebDriver client over fetch, enough for WebKitWebDriver.
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path} -> ${status} ${value?.error ?? ''}: ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.error = value?.error;
  }
}

async function request(base, method, path, body, timeoutMs = 60000) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await response.text();
  let parsed;
  try {
    parsed = text ? JSON.parse(text) : {};
  } catch {
    parsed = { value: { error: 'unparsable answer', message: text } };
  }
  if (!response.ok) throw new WebDriverError(method, path, response.status, parsed.value);
  return parsed.value;
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }
  #path(suffix = '') {
    return `/element/${this.id}${suffix}`;
  }
  click() {
    return this.session.call('POST', this.#path('/click'), {});
  }
  sendKeys(text) {
    return this.session.call('POST', this.#path('/value'), { text });
  }
  text() {
    return this.session.call('GET', this.#path('/text'));
  }
  attribute(name) {
    return this.session.call('GET', this.#path(`/attribute/${encodeURIComponent(name)}`));
  }
  property(name) {
    return this.session.call('GET', this.#path(`/property/${encodeURIComponent(name)}`));
  }
  enabled() {
    return this.session.call('GET', this.#path('/enabled'));
  }
  displayed() {
    return this.session.call('GET', this.#path('/displayed'));
  }
  toJSON() {
    return { [ELEMENT_KEY]: this.id };
  }
}

export class Session {
  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
  }

  static async create(base, capabilities, timeoutMs = 60000) {
    const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } }, timeoutMs);
    return new Session(base, value.sessionId, value.capabilities);
  }

  call(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  async delete() {
    await request(this.base, 'DELETE', `/session/${this.id}`, undefined, 15000);
  }

  #wrap(value) {
    return new Element(this, value[ELEMENT_KEY]);
  }

  async find(using, value) {
    return this.#wrap(await this.call('POST', '/element', { using, value }));
  }
  async findAll(using, value) {
    return (await this.call('POST', '/elements', { using, value })).map((v) => this.#wrap(v));
  }
  css(selector) {
    return this.find('css selector', selector);
  }
  cssAll(selector) {
    return this.findAll('css selector', selector);
  }
  xpath(expression) {
    return this.find('xpath', expression);
  }
  xpathAll(expression) {
    return this.findAll('xpath', expression);
  }

  /** Runs a function body in the page; arguments may include Elements. */
  execute(script, ...args) {
    return this.call('POST', '/execute/sync', { script, args });
  }
  title() {
    return this.call('GET', '/title');
  }
  url() {
    return this.call('GET', '/url');
  }
  async screenshot() {
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }
  setTimeouts(timeouts) {
    return this.call('POST', '/timeouts', timeouts);
  }
}

/** True once the driver answers /status. */
export async function driverReady(base) {
  try {
    const value = await request(base, 'GET', '/status', undefined, 2000);
    return value?.ready !== false;
  } catch {
    return false;
  }
}
