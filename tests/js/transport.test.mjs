// The transport on its own: the request it makes, how it reads answers, the
// queue before it exists, and the fallback to the message channel.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { createPage, plain, script, startShell, state } from './harness.mjs';

let shell;
before(async () => {
  shell = await startShell();
});
after(() => shell.close());

const ok = (body, type = 'application/json') => ({
  status: 200,
  headers: [['Content-Type', type], ['Tamo-Response', 'ok']],
  body,
});

function lastRequest(page) {
  const r = page.requests[page.requests.length - 1];
  return { url: r.url, method: r.method, headers: Object.fromEntries(r.headers), body: r.body };
}

test('the request: address, method, content type, identifiers and key', async () => {
  const page = createPage({ scripts: shell.scripts, fetchHandler: () => ok('null'), randomValues: [7, 8] });
  await page.run('window.__TAMO_BRIDGE__.invoke("plugin:notification|notify", {options: {title: "a/b"}})');
  const r = lastRequest(page);
  assert.equal(r.url, 'http://tamoipc.localhost/plugin%3Anotification%7Cnotify');
  assert.equal(r.method, 'POST');
  assert.deepEqual(r.headers, {
    'Content-Type': 'application/json',
    'Tamo-Callback': '7',
    'Tamo-Error': '8',
    'Tamo-Invoke-Key': shell.key,
  });
  assert.equal(r.body.toString(), '{"options":{"title":"a/b"}}');
});

test('which arguments are sent as raw bytes', async () => {
  const page = createPage({ scripts: shell.scripts, fetchHandler: () => ok('null') });
  const rows = [
    ['undefined', 'application/json', '{}'],
    ['null', 'application/json', 'null'],
    ['"text"', 'application/json', '"text"'],
    ['{a: new Uint8Array([1]), b: new Map([[1, 2]])}', 'application/json', '{"a":[1],"b":{"1":2}}'],
    ['[1, 2]', 'application/octet-stream', '\x01\x02'],
    ['new ArrayBuffer(2)', 'application/octet-stream', '\x00\x00'],
    ['new Int8Array([-1])', 'application/octet-stream', '\xff'],
    ['new DataView(new Uint8Array([3, 4]).buffer, 1)', 'application/octet-stream', '\x04'],
  ];
  for (const [expr, type, body] of rows) {
    await page.run(`window.__TAMO_BRIDGE__.invoke("c", ${expr})`);
    const r = lastRequest(page);
    assert.equal(r.headers['Content-Type'], type, expr);
    assert.deepEqual([...r.body], [...Buffer.from(body, 'latin1')], expr);
  }
});

test('answers are decoded by their content type', async () => {
  let next;
  const page = createPage({ scripts: shell.scripts, fetchHandler: () => next });
  next = ok('{"a":[1]}', 'application/json; charset=utf-8');
  assert.deepEqual(plain(await page.run('window.__TAMO_BRIDGE__.invoke("c")')), { a: [1] });
  next = ok('plain words', 'text/plain');
  assert.equal(await page.run('window.__TAMO_BRIDGE__.invoke("c")'), 'plain words');
  next = ok(new Uint8Array([1, 2]), 'application/octet-stream');
  const bytes = await page.run('window.__TAMO_BRIDGE__.invoke("c")');
  assert.equal(Object.prototype.toString.call(bytes), '[object ArrayBuffer]');
  assert.deepEqual([...new Uint8Array(bytes)], [1, 2]);
  next = ok('{}', 'image/png');
  assert.equal(Object.prototype.toString.call(await page.run('window.__TAMO_BRIDGE__.invoke("c")')), '[object ArrayBuffer]');
  next = { status: 200, headers: [['Content-Type', 'application/json'], ['Tamo-Response', 'error']], body: '"bad"' };
  await assert.rejects(page.run('window.__TAMO_BRIDGE__.invoke("c")'), (r) => r === 'bad');
  // An answer without the marker runs neither callback.
  next = { status: 400, headers: [['Content-Type', 'text/plain']], body: 'malformed' };
  assert.equal(await state(page, page.run('window.__TAMO_BRIDGE__.invoke("c")')), 'pending');
});

test('invocations made before the transport exists wait, in order', async () => {
  const withoutTransport = shell.scripts.filter((s) => s.name !== 'transport.js');
  const page = createPage({ scripts: withoutTransport, fetchHandler: (r) => ok(r.body.toString()) });
  const first = page.run('window.__TAMO_BRIDGE__.invoke("c", {n: 1})');
  const second = page.run('window.__TAMO_BRIDGE__.invoke("c", {n: 2})');
  page.tick(50);
  page.tick(50);
  assert.equal(page.requests.length, 0);
  assert.equal(await state(page, first), 'pending');

  page.run(script(shell.scripts, 'transport.js').text, 'transport.js');
  // A call made now still queues behind the earlier ones.
  const third = page.run('window.__TAMO_BRIDGE__.invoke("c", {n: 3})');
  assert.equal(page.requests.length, 0);
  page.tick(49);
  assert.equal(page.requests.length, 0);
  page.tick(1);
  assert.deepEqual(page.requests.map((r) => r.body.toString()), ['{"n":1}', '{"n":2}', '{"n":3}']);
  assert.deepEqual(plain(await Promise.all([first, second, third])), [{ n: 1 }, { n: 2 }, { n: 3 }]);
});

test('one failed request switches the document to the message channel', async () => {
  let blocked = true;
  const page = createPage({
    scripts: shell.scripts,
    shell,
    fetchHandler: () => {
      if (blocked) throw new TypeError('Failed to fetch (blocked by content policy)');
      return ok('"not used"');
    },
    randomValues: [101, 102, 103, 104],
  });
  const answer = await page.run('window.__TAMO_BRIDGE__.invoke("check_native_update", {x: new Map([["y", 1]])})');
  assert.deepEqual(plain(answer), { received: { command: 'check_native_update', args: { x: { y: 1 } } } });
  assert.equal(page.warnings.length, 1);
  assert.match(page.warnings[0], /message channel/);
  assert.equal(page.posted.length, 1);
  const message = JSON.parse(page.posted[0]);
  assert.deepEqual(message, {
    cmd: 'check_native_update',
    callback: 101,
    error: 102,
    options: { ipcProtocolBlocked: true },
    payload: { x: { y: 1 } },
    invokeKey: shell.key,
  });

  // Later invocations skip the protocol, even once it would work again.
  blocked = false;
  await assert.rejects(page.run('window.__TAMO_BRIDGE__.invoke("plugin:autostart|enable")'),
    (r) => r === 'Command plugin:autostart|enable not allowed by ACL');
  const bytes = await page.run('window.__TAMO_BRIDGE__.invoke("install_native_update", new Uint8Array([1, 2]))');
  assert.deepEqual([...new Uint8Array(bytes)], [2, 1]);
  assert.equal(page.requests.length, 1);
  assert.equal(page.posted.length, 3);
  assert.equal(page.warnings.length, 1);
});
