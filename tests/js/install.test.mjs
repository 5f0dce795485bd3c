// What a document finds after the shell's scripts ran, before its own.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { createPage, plain, startShell } from './harness.mjs';

let shell;
before(async () => {
  shell = await startShell();
});
after(() => shell.close());

test('the scripts come in their order and run without error', () => {
  assert.deepEqual(
    shell.scripts.map((s) => s.name),
    [
      'ipc.js', 'shell.js', 'pattern.js', 'transport.js', 'core.js', 'event_registry.js', 'metadata.js',
      'path.js', 'event_unlisten.js', 'drag.js', 'service:notification', 'api_core.js', 'api_window.js',
      'api_services.js',
    ],
  );
  const page = createPage({ scripts: shell.scripts, shell });
  assert.deepEqual(page.warnings, []);
});

test('the message channel is frozen and cannot be replaced', () => {
  const page = createPage({ scripts: shell.scripts, shell });
  const ipc = page.run('window.ipc');
  assert.equal(Object.isFrozen(ipc), true);
  assert.deepEqual(Object.keys(ipc), ['postMessage']);
  page.run('window.ipc = {postMessage() {}}; ipc.postMessage = null;');
  assert.equal(page.run('window.ipc'), ipc);
  assert.equal(typeof page.run('window.ipc.postMessage'), 'function');
  page.run('window.ipc.postMessage("hello")');
  assert.deepEqual(page.posted, ['hello']);
});

test('the shell flag is a read-only true', () => {
  const page = createPage({ scripts: shell.scripts, shell });
  assert.equal(page.run('window.__TAMO_SHELL__'), true);
  page.run('window.__TAMO_SHELL__ = false');
  assert.equal(page.run('window.__TAMO_SHELL__'), true);
  assert.throws(() => page.run('"use strict"; window.__TAMO_SHELL__ = false'), (e) => e.name === 'TypeError');
});

test('labels, path and the global API are in place in every new document', () => {
  for (let reload = 0; reload < 2; reload++) {
    const page = createPage({ scripts: shell.scripts, shell });
    assert.deepEqual(plain(page.run('window.__TAMO_BRIDGE__.metadata')), {
      currentWindow: { label: 'main' },
      currentWebview: { windowLabel: 'main', label: 'main' },
    });
    assert.equal(page.run('window.__TAMO__.window.getCurrentWindow().label'), 'main');
    assert.equal(page.run('window.__TAMO__.webview.getCurrentWebview().label'), 'main');
    assert.equal(page.run('window.__TAMO__.path.sep()'), '\\');
    assert.equal(page.run('window.__TAMO__.path.delimiter()'), ';');
    assert.deepEqual(
      plain(page.run('Object.keys(window.__TAMO__)')).sort(),
      [
        'app', 'autostart', 'core', 'deepLink', 'dpi', 'event', 'image', 'menu', 'mocks', 'notification', 'path',
        'tray', 'updater', 'webview', 'webviewWindow', 'window',
      ],
    );
    assert.equal(page.run('window.__TAMO_BRIDGE__.pattern.pattern'), 'plain');
    assert.equal(page.run('window.__TAMO_BRIDGE__.os'), 'windows');
  }
});

test('the address builder for the shell protocols', () => {
  const page = createPage({ scripts: shell.scripts, shell });
  assert.equal(
    page.run('window.__TAMO__.core.convertFileSrc("C:\\\\a b\\\\c.png")'),
    'http://tamoasset.localhost/C%3A%5Ca%20b%5Cc.png',
  );
  assert.equal(page.run('window.__TAMO__.core.convertFileSrc("x", "other")'), 'http://other.localhost/x');
});
