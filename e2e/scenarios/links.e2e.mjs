// Links of the announcement: an allowed one reaches the system opener with the URL as its
// only argument; a foreign one is refused and the user reads the translated notice.
import { assert } from '../lib/assert.mjs';
import { openSettings, waitForNotice, ZH } from '../lib/pages.mjs';
import { publishRelease } from '../lib/release.mjs';
import { ORIGIN } from '../lib/release-server.mjs';
import { scenario } from '../lib/runner.mjs';
import { staysFalse, waitFor } from '../lib/wait.mjs';

const BUTTON_URL = `${ORIGIN}/events/spring`;
const INLINE_URL = 'https://norvale.app/news?id=3#top';
const FOREIGN_URL = 'https://norvale.app.evil.example/phish';

function openerCalls(world) {
  return world.fakeCalls().filter((c) => c.program === 'xdg-open');
}

async function clickLink(app, label) {
  const link = await app.elementWithText(label, 'a');
  await link.click();
}

scenario('links: allowed link opens through the opener, foreign link is refused', async (world) => {
  await world.startDesktop();
  publishRelease(world.www, {
    version: '0.0.9',
    announcement: {
      text: '新活动上线',
      detail: `详情见[活动新闻](${INLINE_URL})，或者[奖品领取](${FOREIGN_URL})。`,
      link_text: '查看活动',
      link_url: BUTTON_URL,
    },
  });
  await world.startServer();
  const app = await world.launch({ language: 'zh-CN' });
  await app.waitForText(ZH.workspace);
  await waitFor(() => world.readConfig().announcement?.link_url === BUTTON_URL, { what: 'the start-up check to store the announcement' });
  await openSettings(app);

  await app.clickText('查看活动');
  await waitFor(() => openerCalls(world).length === 1, { what: 'the opener to be called for the button link' });
  assert.deepEqual(openerCalls(world)[0].args, [BUTTON_URL], 'the opener gets the URL as its only argument');

  await clickLink(app, '活动新闻');
  await waitFor(() => openerCalls(world).length === 2, { what: 'the opener to be called for the inline link' });
  assert.deepEqual(openerCalls(world)[1].args, [INLINE_URL]);
  await app.screenshot('announcement-links');

  // The foreign link: the back end refuses it and the page shows the code's own text.
  await clickLink(app, '奖品领取');
  await waitForNotice(app, ZH.invalidParameter);
  await app.screenshot('foreign-link-refused');
  await staysFalse(() => openerCalls(world).length !== 2, { period: 1000, what: 'a call of the opener for the foreign link' });

  // In English the same refusal reads in English.
  const option = await app.session.css('#settings-language option[value="en-US"]');
  await option.click();
  await app.waitForText('Workspace upgrading soon');
  await clickLink(app, '奖品领取');
  await waitForNotice(app, 'Invalid parameter format.');
  await app.screenshot('foreign-link-refused-english');
  assert.equal(openerCalls(world).length, 2, 'the opener was called for the allowed links only');
});
