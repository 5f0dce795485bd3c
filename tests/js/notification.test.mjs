// The page's Notification interface as the shell replaces it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { createPage, plain, startShell } from './harness.mjs';

let shell;
before(async () => {
  shell = await startShell();
});
after(() => shell.close());

async function calls() {
  return (await shell.send({ op: 'calls' })).calls;
}

test('permission: denied at first, granted once requested', async () => {
  const page = createPage({ scripts: shell.scripts, shell });
  assert.equal(page.run('Notification.permission'), 'denied');
  assert.equal(await page.run('window.__TAMO__.notification.isPermissionGranted()'), false);
  assert.equal(await page.run('Notification.requestPermission()'), 'granted');
  assert.equal(page.run('Notification.permission'), 'granted');
  assert.equal(await page.run('window.__TAMO__.notification.isPermissionGranted()'), true);
  // Both answered from the permission, without asking the shell.
  assert.equal(page.requests.length, 1);
});

test('permission answers are stored, prompts as "default"', async () => {
  let answer;
  const page = createPage({
    scripts: shell.scripts,
    fetchHandler: () => ({ status: 200, headers: [['Content-Type', 'application/json'], ['Tamo-Response', 'ok']], body: JSON.stringify(answer) }),
  });
  for (const [given, stored] of [
    ['prompt', 'default'],
    ['prompt-with-rationale', 'default'],
    ['denied', 'denied'],
    ['granted', 'granted'],
    ['something', 'something'],
  ]) {
    answer = given;
    assert.equal(await page.run('Notification.requestPermission()'), given);
    assert.equal(page.run('Notification.permission'), stored, given);
  }
  // With "default", the API asks the shell.
  answer = 'prompt';
  await page.run('Notification.requestPermission()');
  answer = true;
  assert.equal(await page.run('window.__TAMO__.notification.isPermissionGranted()'), true);
  assert.equal(page.requests[page.requests.length - 1].url, 'http://tamoipc.localhost/plugin%3Anotification%7Cis_permission_granted');
});

test('permission is read-only', () => {
  const page = createPage({ scripts: shell.scripts, shell });
  for (const code of ['Notification.permission = "granted"', '"use strict"; Notification.permission = "granted"']) {
    assert.throws(() => page.run(code), (e) => e.message === 'Readonly property');
  }
  assert.equal(page.run('Notification.permission'), 'denied');
});

test('the constructor titles and freezes the caller options and sends them', async () => {
  const page = createPage({ scripts: shell.scripts, shell });
  const before = (await calls()).length;
  page.run(`
    globalThis.options = { body: 'World', sound: 'Default' };
    globalThis.made = new Notification('Hello', options);
    new Notification('Only title');
    new Notification('');
  `);
  assert.equal(page.run('options.title'), 'Hello');
  assert.equal(page.run('Object.isFrozen(options)'), true);
  assert.deepEqual(plain(page.run('Object.keys(made)')), []);
  await page.settle();
  assert.deepEqual((await calls()).slice(before), [
    { command: 'plugin:notification|notify', args: { options: { body: 'World', sound: 'Default', title: 'Hello' } } },
    { command: 'plugin:notification|notify', args: { options: { title: 'Only title' } } },
    { command: 'plugin:notification|notify', args: { options: { title: '' } } },
  ]);
});

test('a refused notify is not reported to the page', async () => {
  const page = createPage({
    scripts: shell.scripts,
    fetchHandler: () => ({ status: 200, headers: [['Content-Type', 'application/json'], ['Tamo-Response', 'error']], body: '"nope"' }),
  });
  page.run('new Notification("x")');
  await page.settle();
  assert.deepEqual(page.warnings, []);
});

test('sendNotification takes a title or an options object', async () => {
  const page = createPage({ scripts: shell.scripts, shell });
  const before = (await calls()).length;
  page.run(`
    window.__TAMO__.notification.sendNotification('Text');
    globalThis.o = { title: 'T', body: 'B' };
    window.__TAMO__.notification.sendNotification(o);
  `);
  await page.settle();
  assert.equal(page.run('Object.isFrozen(o)'), true);
  assert.deepEqual(plain((await calls()).slice(before).map((c) => c.args.options)), [
    { title: 'Text' },
    { title: 'T', body: 'B' },
  ]);
});
