// invoke against the shell: answers, refusals, argument encodings, callback
// identifiers and the invocation key.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { createPage, plain, startShell, state } from './harness.mjs';

let shell;
before(async () => {
  shell = await startShell();
});
after(() => shell.close());

async function calls() {
  return (await shell.send({ op: 'calls' })).calls;
}

test('a granted own command resolves with the shell answer', async () => {
  const page = createPage({ scripts: shell.scripts, shell });
  const answer = await page.run('window.__TAMO_BRIDGE__.invoke("check_native_update")');
  assert.deepEqual(plain(answer), { received: { command: 'check_native_update', args: {} } });
  assert.equal(page.requests.length, 1);
  assert.equal(page.requests[0].url, 'http://tamoipc.localhost/check_native_update');
  assert.deepEqual(page.posted, []);
});

test('refused commands reject with the refusal text', async () => {
  const page = createPage({ scripts: shell.scripts, shell });
  for (const cmd of ['plugin:autostart|is_enabled', 'plugin:event|emit', 'plugin:updater|check', 'check_native_update ']) {
    await assert.rejects(page.run(`window.__TAMO_BRIDGE__.invoke(${JSON.stringify(cmd)})`), (reason) => {
      assert.equal(reason, `Command ${cmd} not allowed by ACL`);
      return true;
    });
  }
  // The API's functions go the same way.
  await assert.rejects(page.run('window.__TAMO__.autostart.isEnabled()'), (r) => r === 'Command plugin:autostart|is_enabled not allowed by ACL');
  await assert.rejects(page.run('window.__TAMO__.event.emit("x", 1)'), (r) => r === 'Command plugin:event|emit not allowed by ACL');
  await assert.rejects(page.run('window.__TAMO__.window.getCurrentWindow().hide()'), (r) => r === 'Command plugin:window|hide not allowed by ACL');
});

test('arguments arrive at the shell as the encoding rules say', async () => {
  const page = createPage({ scripts: shell.scripts, shell });
  const before = (await calls()).length;
  await page.run(`
    const hooked = { __TAMO_TO_IPC__() { return { kind: 'hooked', inner: new Map([['m', 1]]) }; } };
    window.__TAMO_BRIDGE__.invoke('check_native_update', {
      map: new Map([['a', 1], ['b', new Map([['c', [1, 2]]])]]),
      bytes: new Uint8Array([0, 1, 255]),
      buffer: new Uint8Array([7, 8]).buffer,
      deep: [{ list: [new Uint8Array([3])] }, hooked],
      hooked,
      text: 'тамо',
    })`);
  const received = (await calls()).slice(before);
  assert.deepEqual(received, [
    {
      command: 'check_native_update',
      args: {
        map: { a: 1, b: { c: [1, 2] } },
        bytes: [0, 1, 255],
        buffer: [7, 8],
        deep: [{ list: [[3]] }, { kind: 'hooked', inner: { m: 1 } }],
        hooked: { kind: 'hooked', inner: { m: 1 } },
        text: 'тамо',
      },
    },
  ]);
});

test('raw arguments and answers travel as bytes', async () => {
  const page = createPage({ scripts: shell.scripts, shell });
  for (const [expr, bytes] of [
    ['new Uint8Array([1, 2, 3])', [1, 2, 3]],
    ['new Uint8Array([9, 8]).buffer', [9, 8]],
    ['new Uint16Array([0x0201])', [1, 2]],
    ['new Uint8Array([5, 6, 7, 8]).subarray(1, 3)', [6, 7]],
    ['[4, 5, 300]', [4, 5, 44]],
  ]) {
    const answer = await page.run(`window.__TAMO_BRIDGE__.invoke('install_native_update', ${expr})`);
    assert.equal(Object.prototype.toString.call(answer), '[object ArrayBuffer]', expr);
    assert.deepEqual([...new Uint8Array(answer)], bytes.slice().reverse(), expr);
    const last = page.requests[page.requests.length - 1];
    assert.deepEqual(Object.fromEntries(last.headers)['Content-Type'], 'application/octet-stream');
  }
  // A task's error answer rejects.
  await assert.rejects(page.run(`window.__TAMO_BRIDGE__.invoke('install_native_update', {})`), (r) => r === 'no update');
});

test('callback identifiers come from the page random generator, and one callback removes the other', async () => {
  const page = createPage({ scripts: shell.scripts, shell, randomValues: [11, 22, 33, 44] });
  await page.run('window.__TAMO_BRIDGE__.invoke("check_native_update")');
  const headers = Object.fromEntries(page.requests[0].headers);
  assert.equal(headers['Tamo-Callback'], '11');
  assert.equal(headers['Tamo-Error'], '22');
  assert.equal(headers['Tamo-Invoke-Key'], shell.key);
  assert.equal(shell.key.length, 20);
  // Both are gone now: a late answer for either only warns.
  page.run('window.__TAMO_BRIDGE__.runCallback(11, 1); window.__TAMO_BRIDGE__.runCallback(22, 2)');
  assert.equal(page.warnings.length, 2);

  // A failed invocation removes its success callback as well.
  await assert.rejects(page.run('window.__TAMO_BRIDGE__.invoke("plugin:event|emit")'));
  page.run('window.__TAMO_BRIDGE__.runCallback(33, 1)');
  assert.equal(page.warnings.length, 3);
});

test('an identifier already in use is drawn again', async () => {
  const page = createPage({ scripts: shell.scripts, shell, randomValues: [5, 5, 6] });
  await page.run('window.__TAMO_BRIDGE__.invoke("check_native_update")');
  const headers = Object.fromEntries(page.requests[0].headers);
  assert.equal(headers['Tamo-Callback'], '5');
  assert.equal(headers['Tamo-Error'], '6');
});

test('an invocation with a wrong key stays pending forever', async () => {
  const scripts = shell.scripts.map((s) =>
    s.name === 'transport.js' ? { ...s, text: s.text.replace(JSON.stringify(shell.key), '"not-the-key-00000000"') } : s,
  );
  const page = createPage({ scripts, shell });
  const promise = page.run('window.__TAMO_BRIDGE__.invoke("check_native_update")');
  assert.equal(await state(page, promise), 'pending');
  assert.equal(page.requests.length, 1);
  assert.deepEqual(page.posted, []);
  assert.deepEqual(page.warnings, []);
  assert.equal(shell.stderr().includes(shell.key), false);
});
