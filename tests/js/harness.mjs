// A small fake browser window for the page scripts, and a client for the
// page_shell helper that plays the shell behind it. Node's standard library
// only.
import { spawn } from 'node:child_process';
import { webcrypto } from 'node:crypto';
import readline from 'node:readline';
import vm from 'node:vm';

// The shell: a real application over the fake platform (page_shell.cpp).
export async function startShell() {
  const program = process.env.TAMO_PAGE_SHELL;
  if (!program) throw new Error('TAMO_PAGE_SHELL is not set (run these tests through ctest)');
  const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'pipe'] });
  const waiting = [];
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const next = waiting.shift();
    if (next) next(JSON.parse(line));
  });
  const send = (request) =>
    new Promise((resolve) => {
      waiting.push(resolve);
      child.stdin.write(JSON.stringify(request) + '\n');
    });
  const scripts = await send({ op: 'scripts' });
  if (!scripts.scripts) throw new Error('page_shell did not start: ' + JSON.stringify(scripts) + stderr);
  return {
    send,
    key: scripts.key,
    scripts: scripts.scripts,
    stderr: () => stderr,
    close: () => {
      child.stdin.end();
      return new Promise((resolve) => child.on('exit', resolve));
    },
  };
}

export function script(scripts, name) {
  const found = scripts.find((s) => s.name === name);
  if (!found) throw new Error('no page script ' + name);
  return found;
}

function bodyBytes(body) {
  if (body === undefined || body === null) return Buffer.alloc(0);
  if (typeof body === 'string') return Buffer.from(body, 'utf8');
  if (ArrayBuffer.isView(body)) return Buffer.from(body.buffer, body.byteOffset, body.byteLength);
  return Buffer.from(body);
}

function response(status, headers, bytes) {
  const get = (name) => {
    const h = headers.find(([n]) => n.toLowerCase() === name.toLowerCase());
    return h ? h[1] : null;
  };
  return {
    status,
    ok: status >= 200 && status < 300,
    headers: { get },
    json: async () => JSON.parse(bytes.toString('utf8')),
    text: async () => bytes.toString('utf8'),
    arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength),
  };
}

// One document. `scripts` are installed in order; `shell` (optional) answers
// fetches and channel messages; `fetchHandler` (optional) replaces the shell
// for fetches: it gets {url, method, headers, body} and returns
// {status, headers: [[n, v]], body: string | Uint8Array} or throws.
export function createPage({ scripts = [], shell = null, fetchHandler = null, randomValues = null } = {}) {
  const warnings = [];
  const posted = [];
  const requests = [];
  const timers = [];
  const pending = new Set();
  const listeners = {};
  let now = 0;
  let nextRandom = 0;

  const sandbox = {
    console: {
      warn: (...args) => warnings.push(args.map(String).join(' ')),
      log: () => {},
      error: (...args) => warnings.push(args.map(String).join(' ')),
    },
    crypto: {
      getRandomValues: (array) => {
        if (randomValues) {
          for (let i = 0; i < array.length; i++) array[i] = randomValues[nextRandom++ % randomValues.length];
          return array;
        }
        return webcrypto.getRandomValues(array);
      },
    },
    setTimeout: (fn, ms) => {
      timers.push({ at: now + (ms || 0), fn });
      return timers.length;
    },
    clearTimeout: () => {},
    document: {
      addEventListener: (type, fn) => {
        (listeners[type] = listeners[type] || []).push(fn);
      },
    },
    chrome: { webview: { postMessage: (text) => onPost(text) } },
  };
  const context = vm.createContext(sandbox);
  vm.runInContext('globalThis.window = globalThis;', context);
  const run = (code, filename = 'test.js') => vm.runInContext(code, context, { filename });
  const track = (promise) => {
    pending.add(promise);
    promise.finally(() => pending.delete(promise)).catch(() => {});
    return promise;
  };
  const runEvaluated = (evaluated) => {
    for (const code of evaluated || []) run(code, 'shell-evaluated.js');
  };

  function onPost(text) {
    posted.push(text);
    if (shell) track(shell.send({ op: 'message', text }).then((reply) => runEvaluated(reply.evaluated)));
  }

  sandbox.fetch = (url, init) => {
    const request = {
      url,
      method: init.method,
      headers: Object.entries(init.headers),
      body: bodyBytes(init.body),
    };
    requests.push(request);
    const answer = async () => {
      if (fetchHandler) {
        const r = await fetchHandler(request);
        return response(r.status, r.headers, bodyBytes(r.body));
      }
      const reply = await shell.send({
        op: 'http',
        request: { method: request.method, url, headers: request.headers, body: request.body.toString('base64') },
      });
      if (reply.error) throw new Error(reply.error);
      // What the shell evaluated meanwhile (event deliveries) runs first.
      runEvaluated(reply.evaluated);
      return response(reply.status, reply.headers, Buffer.from(reply.body, 'base64'));
    };
    return track(answer());
  };

  for (const s of scripts) run(s.text, s.name);

  return {
    window: context,
    run,
    warnings,
    posted,
    requests,
    // Fires the timers due within `ms`, in order.
    tick(ms) {
      const end = now + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        if (timers.length === 0 || timers[0].at > end) break;
        const t = timers.shift();
        now = t.at;
        t.fn();
      }
      now = end;
    },
    // Until every exchange with the shell has finished and its callbacks ran.
    async settle() {
      for (;;) {
        await new Promise((resolve) => setImmediate(resolve));
        if (pending.size === 0) {
          await new Promise((resolve) => setImmediate(resolve));
          if (pending.size === 0) return;
        }
        await Promise.allSettled([...pending]);
      }
    },
    dispatch(type, event) {
      for (const fn of listeners[type] || []) fn(event);
    },
    async emit(event, payload) {
      const reply = await shell.send({ op: 'emit', event, payload });
      runEvaluated(reply.evaluated);
    },
  };
}

// Values made in the page's realm, as plain values of this one.
export function plain(value) {
  return JSON.parse(JSON.stringify(value));
}

// Whether a promise has settled, after everything in flight has.
export async function state(page, promise) {
  let result = 'pending';
  promise.then(
    () => {
      result = 'resolved';
    },
    () => {
      result = 'rejected';
    },
  );
  await page.settle();
  return result;
}
