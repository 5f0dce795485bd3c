// The window-drag script: which mouse-downs start a drag.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { createPage, startShell } from './harness.mjs';

let shell;
before(async () => {
  shell = await startShell();
});
after(() => shell.close());

function element(tag, attributes = {}, extra = {}) {
  return { nodeType: 1, tagName: tag, getAttribute: (n) => (n in attributes ? attributes[n] : null), ...extra };
}

function mousedown(page, path, { button = 0, detail = 1 } = {}) {
  const event = {
    button,
    detail,
    prevented: false,
    stopped: false,
    composedPath: () => path,
    preventDefault() {
      this.prevented = true;
    },
    stopPropagation() {
      this.stopped = true;
    },
  };
  page.dispatch('mousedown', event);
  return event;
}

const attr = 'data-tamo-drag-region';

test('drag regions', async () => {
  const page = createPage({ scripts: shell.scripts, shell });
  const region = element('DIV', { [attr]: '' });
  const deep = element('HEADER', { [attr]: 'deep' });
  const rows = [
    ['direct click on a region', [region, element('BODY')], {}, 'start_dragging'],
    ['"true" works like empty', [element('DIV', { [attr]: 'true' })], {}, 'start_dragging'],
    ['double click toggles maximise', [region], { detail: 2 }, 'internal_toggle_maximize'],
    ['triple click does nothing', [region], { detail: 3 }, null],
    ['right button does nothing', [region], { button: 2 }, null],
    ['child of a shallow region', [element('SPAN'), region], {}, null],
    ['child of a deep region', [element('SPAN'), deep], {}, 'start_dragging'],
    ['button inside a deep region', [element('BUTTON'), deep], {}, null],
    ['link inside a deep region', [element('A'), deep], {}, null],
    ['tab index inside a deep region', [element('SPAN', { tabindex: '0' }), deep], {}, null],
    ['tab index -1 does not count', [element('SPAN', { tabindex: '-1' }), deep], {}, 'start_dragging'],
    ['interactive role', [element('DIV', { role: 'button' }), deep], {}, null],
    ['editable content', [element('DIV', {}, { isContentEditable: true }), deep], {}, null],
    ['a button marked as region', [element('BUTTON', { [attr]: '' })], {}, 'start_dragging'],
    ['"false" forbids', [element('SPAN', { [attr]: 'false' }), deep], {}, null],
    ['no attribute anywhere', [element('DIV'), element('BODY')], {}, null],
  ];
  for (const [what, path, options, command] of rows) {
    const before = page.requests.length;
    const event = mousedown(page, path, options);
    assert.equal(event.prevented, command !== null, what);
    assert.equal(event.stopped, command !== null, what);
    const sent = page.requests.slice(before).map((r) => decodeURIComponent(r.url.split('/').pop()));
    assert.deepEqual(sent, command ? ['plugin:window|' + command] : [], what);
  }
  // The shell refuses both; nothing surfaces in the page.
  await page.settle();
  assert.deepEqual(page.warnings, []);
});
