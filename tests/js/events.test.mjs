// Page listeners through the event section, fed by the shell.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { createPage, plain, startShell } from './harness.mjs';

let shell;
before(async () => {
  shell = await startShell();
});
after(() => shell.close());

test('the service page hears update progress through its listener', async () => {
  await shell.send({ op: 'load', url: 'https://chat.tamoapp.ru/' });
  const page = createPage({ scripts: shell.scripts, shell });
  page.run(`
    globalThis.heard = [];
    globalThis.stop = window.__TAMO__.event.listen('tamo-update-progress', (e) => heard.push(e));
  `);
  await page.settle();
  const payload = { event: 'progress', chunkLength: 1000, downloaded: 1000, contentLength: 3000 };
  await page.emit('tamo-update-progress', payload);
  await page.emit('other-event', 1);
  const heard = plain(page.run('heard'));
  assert.equal(heard.length, 1);
  assert.equal(heard[0].event, 'tamo-update-progress');
  assert.equal(typeof heard[0].id, 'number');
  assert.deepEqual(heard[0].payload, payload);

  // Unlistening ends it, on both sides.
  await page.run('stop.then((unlisten) => unlisten())');
  await page.emit('tamo-update-progress', payload);
  assert.equal(page.run('heard.length'), 1);
  assert.deepEqual(page.warnings, []);
});

test('once hears one event', async () => {
  await shell.send({ op: 'load', url: 'https://chat.tamoapp.ru/' });
  const page = createPage({ scripts: shell.scripts, shell });
  page.run(`globalThis.count = 0; window.__TAMO__.event.once('tamo-update-progress', () => count++);`);
  await page.settle();
  await page.emit('tamo-update-progress', null);
  await page.settle();
  await page.emit('tamo-update-progress', null);
  assert.equal(page.run('count'), 1);
  assert.deepEqual(page.warnings, []);
});

test('the service page cannot listen to the shell\'s own events', async () => {
  await shell.send({ op: 'load', url: 'https://chat.tamoapp.ru/' });
  const page = createPage({ scripts: shell.scripts, shell });
  await assert.rejects(page.run(`window.__TAMO__.event.listen('deep-link://new-url', () => {})`),
    (r) => r === 'Command plugin:event|listen not allowed by ACL');
});

test('a page of another origin cannot listen', async () => {
  await shell.send({ op: 'load', url: 'https://evil.example/' });
  const page = createPage({ scripts: shell.scripts, shell });
  await assert.rejects(page.run(`window.__TAMO__.event.listen('tamo-update-progress', () => {})`),
    (r) => r === 'Command plugin:event|listen not allowed by ACL');
  await shell.send({ op: 'load', url: 'https://chat.tamoapp.ru/' });
});
