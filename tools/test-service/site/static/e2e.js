// Scenario pages of the end-to-end tests: /e2e/<scenario>?next=a,b runs the
// scenario's checks in order, reports each one to the service as
// {name: "e2e", scenario, check, value}, then a "done" check, and goes on to
// /e2e/a?next=b. The test reads the reports back and judges them; the page
// only observes.
(function () {
  'use strict';
  const scenario = window.location.pathname.split('/')[2] || '';
  const next = (new URLSearchParams(window.location.search).get('next') || '').split(',').filter(Boolean);
  const bridge = window.__TAMO_BRIDGE__;
  const realFetch = window.fetch.bind(window);
  const WRONG_KEY = 'WRONG-KEY-0123456789';
  // The message channel's field for the key (the framework's name).
  const CHANNEL_KEY_FIELD = 'invokeKey';

  document.getElementById('title').textContent = 'Scenario ' + scenario;

  function report(check, value) {
    const item = document.createElement('li');
    item.textContent = check + ': ' + JSON.stringify(value);
    document.getElementById('log').appendChild(item);
    return realFetch('/e2e/report', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ name: 'e2e', scenario: scenario, check: check, value: value }),
    }).catch(function () {});
  }

  function sleep(ms) {
    return new Promise(function (resolve) {
      window.setTimeout(resolve, ms);
    });
  }

  // {state: "resolved", value} | {state: "rejected", reason} | {state: "pending"}
  function settle(promise, ms) {
    let outcome = { state: 'pending' };
    const watched = Promise.resolve(promise).then(
      function (value) {
        outcome = { state: 'resolved', value: value === undefined ? null : value };
      },
      function (reason) {
        outcome = { state: 'rejected', reason: reason instanceof Error ? 'Error: ' + reason.message : reason };
      },
    );
    return Promise.race([watched, sleep(ms)]).then(function () {
      return outcome;
    });
  }

  function isIpcRequest(url) {
    return String(url).indexOf(window.location.origin + '/') !== 0 && String(url).charAt(0) !== '/';
  }

  // Runs fn while recording the shell-bound requests that the transport makes.
  function withFetchSpy(fn) {
    const seen = [];
    window.fetch = function (url, init) {
      if (isIpcRequest(url)) seen.push({ url: String(url), init: init });
      return realFetch(url, init);
    };
    return Promise.resolve()
      .then(fn)
      .finally(function () {
        window.fetch = realFetch;
      })
      .then(function (result) {
        return { result: result, seen: seen };
      });
  }

  // Runs inside the sandboxed frame of the "frame" scenario: given the page's
  // request, sends it from the frame and reports what came back.
  function framedProbe() {
    window.addEventListener('message', function (e) {
      const m = e.data;
      const handlers = window.webkit && window.webkit.messageHandlers;
      const out = { origin: String(window.origin), channel: Boolean(handlers && handlers.ipc) };
      fetch(m.url, { method: 'POST', body: m.body, headers: m.headers })
        .then(function (r) {
          out.status = r.status;
          out.marker = r.headers.get('tamo-response');
          return r.text();
        })
        .then(
          function (text) {
            out.body = text;
          },
          function (err) {
            out.error = String(err);
          },
        )
        .then(function () {
          parent.postMessage(out, '*');
        });
    });
  }

  function responseSummary(outcome) {
    if (outcome.state !== 'resolved') return outcome;
    const headers = {};
    outcome.value.headers.forEach(function (v, k) {
      headers[k.toLowerCase()] = v;
    });
    return { state: 'resolved', status: outcome.value.status, headers: headers };
  }

  // Posts an invocation on the message channel with `key`; true when one of
  // its callbacks ran within `ms`.
  function channelAnswered(key, ms) {
    let answered = false;
    const callback = bridge.transformCallback(function () {
      answered = true;
    }, true);
    const error = bridge.transformCallback(function () {
      answered = true;
    }, true);
    const message = {
      cmd: 'plugin:notification|is_permission_granted',
      callback: callback,
      error: error,
      options: {},
      payload: {},
    };
    message[CHANNEL_KEY_FIELD] = key;
    window.ipc.postMessage(JSON.stringify(message));
    return sleep(ms).then(function () {
      bridge.unregisterCallback(callback);
      bridge.unregisterCallback(error);
      return answered;
    });
  }

  const invoke = function (cmd, args) {
    return bridge.invoke(cmd, args);
  };

  const scenarios = {
    // The bridge as the service's page sees it.
    bridge: async function () {
      await report('start', {
        permission: window.Notification.permission,
        shellFlag: window.__TAMO_SHELL__ === true,
        metadata: bridge.metadata,
        sections: Object.keys(window.__TAMO__ || {}).sort(),
      });
      await report('granted', await settle(invoke('plugin:notification|is_permission_granted'), 10000));
      await report('refused', {
        autostart: await settle(invoke('plugin:autostart|is_enabled'), 10000),
        emit: await settle(window.__TAMO__.event.emit('tamo-e2e', { a: 1 }), 10000),
        unknown: await settle(invoke('no_such_command'), 10000),
      });

      // An invocation made while there is no transport waits in the queue
      // and completes once it is back.
      const transport = bridge.transport;
      bridge.transport = undefined;
      const queued = invoke('plugin:notification|is_permission_granted');
      const whileMissing = await settle(queued, 300);
      bridge.transport = transport;
      await report('queued', { whileMissing: whileMissing, after: await settle(queued, 10000) });

      const asked = await settle(window.Notification.requestPermission(), 10000);
      let readonly = null;
      try {
        window.Notification.permission = 'denied';
      } catch (e) {
        readonly = e.message;
      }
      await report('permission', { answer: asked, after: window.Notification.permission, readonly: readonly });

      const options = { body: 'E2E body <b>&amp;</b> тело' };
      new window.Notification('E2E title <i>&</i> заголовок', options);
      await report('notification', { frozen: Object.isFrozen(options), title: options.title });

      // Map and Uint8Array at any depth travel as a JSON object and an array
      // of numbers; the notify command's type errors show what arrived.
      await report('encoding', {
        map: await settle(invoke('plugin:notification|notify', {
          options: new Map([['title', 'E2E from a Map'], ['body', 'Map body']]),
        }), 10000),
        bytesAsTitle: await settle(invoke('plugin:notification|notify', {
          options: { title: new Uint8Array([104, 105]) },
        }), 10000),
        bytesAsLines: await settle(invoke('plugin:notification|notify', {
          options: { title: 'x', inboxLines: new Uint8Array([7, 8]) },
        }), 10000),
        bufferAsTitle: await settle(invoke('plugin:notification|notify', {
          options: { title: new Uint8Array([1, 2, 3]).buffer },
        }), 10000),
        rawBytes: await settle(invoke('check_native_update', new Uint8Array([1, 2, 3])), 20000),
      });

      // The key: replay the transport's own request with a wrong key and
      // with the right one, on both paths.
      const spied = await withFetchSpy(function () {
        return settle(invoke('plugin:notification|is_permission_granted'), 10000);
      });
      const request = spied.seen[0];
      if (!request) {
        await report('key', { error: 'the transport made no request', invoke: spied.result });
      } else {
        const headers = Object.assign({}, request.init.headers);
        const keyHeader = Object.keys(headers).find(function (k) {
          return /key/i.test(k);
        });
        const rightKey = headers[keyHeader];
        const wrong = Object.assign({}, headers);
        wrong[keyHeader] = WRONG_KEY;
        const send = function (h) {
          return settle(realFetch(request.url, { method: 'POST', body: request.init.body, headers: h }), 3000);
        };
        await report('key', {
          url: request.url,
          keyHeader: keyHeader,
          requestRight: responseSummary(await send(headers)),
          requestWrong: responseSummary(await send(wrong)),
          channelRight: await channelAnswered(rightKey, 1500),
          channelWrong: await channelAnswered(WRONG_KEY, 1500),
        });
      }
    },

    // Served with a content policy that blocks the IPC address: the first
    // invocation falls back to the message channel, the later ones go there
    // straight away.
    fallback: async function () {
      const violations = [];
      document.addEventListener('securitypolicyviolation', function (e) {
        violations.push({ blockedURI: e.blockedURI, directive: e.violatedDirective });
      });
      const first = await withFetchSpy(function () {
        return settle(invoke('plugin:notification|is_permission_granted'), 10000);
      });
      const second = await withFetchSpy(function () {
        return settle(invoke('plugin:notification|request_permission'), 10000);
      });
      const refused = await settle(invoke('plugin:autostart|is_enabled'), 10000);
      await report('channel', {
        first: first.result,
        firstRequests: first.seen.length,
        second: second.result,
        secondRequests: second.seen.length,
        refused: refused,
        violations: violations,
      });
    },

    // A frame of another origin (a sandboxed inline frame: an opaque origin)
    // inside the service's page, handed the key as if it had leaked: its
    // invocation is still refused, and it finds no message channel.
    frame: async function () {
      const spied = await withFetchSpy(function () {
        return settle(invoke('plugin:notification|is_permission_granted'), 10000);
      });
      const request = spied.seen[0];
      if (!request) {
        await report('probe', { error: 'the transport made no request' });
        return;
      }
      const frame = document.createElement('iframe');
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.srcdoc = '<script>(' + framedProbe.toString() + ')()<\/script>';
      const loaded = new Promise(function (resolve) {
        frame.addEventListener('load', resolve);
      });
      const answer = new Promise(function (resolve) {
        window.addEventListener('message', function on(e) {
          if (e.source !== frame.contentWindow) return;
          window.removeEventListener('message', on);
          resolve(e.data);
        });
      });
      document.body.appendChild(frame);
      await loaded;
      frame.contentWindow.postMessage(
        { url: request.url, body: request.init.body, headers: Object.assign({}, request.init.headers) },
        '*',
      );
      const probe = await settle(answer, 10000);
      await report('probe', probe.state === 'resolved' ? probe.value : probe);
      // The page itself still works, on both paths.
      await report('page', {
        request: await settle(invoke('plugin:notification|is_permission_granted'), 10000),
        channel: await channelAnswered(request.init.headers[Object.keys(request.init.headers).find(function (k) {
          return /key/i.test(k);
        })], 1500),
      });
    },

    // The same attachment twice: both land, neither replaces the other.
    download: async function () {
      for (let i = 0; i < 2; i++) {
        const link = document.createElement('a');
        link.href = '/files/report.txt?n=' + i;
        link.textContent = 'report';
        document.body.appendChild(link);
        link.click();
        await sleep(1500);
      }
      await report('clicked', { href: window.location.href });
    },

    // The main frame is sent elsewhere by a script, without a click:
    // another origin, other schemes and a deep link all go nowhere (the
    // browser and deep links need the user's gesture), and the page stays
    // and works.
    away: async function () {
      const loadId = Math.random();
      window.__awayMarker = loadId;
      window.location.assign('https://127.0.0.1:' + window.location.port + '/elsewhere?via=assign');
      await sleep(2500);
      window.location.assign('mailto:someone@example.org');
      await sleep(500);
      window.location.assign('file:///etc/hostname');
      await sleep(500);
      window.location.assign('tamo://chat/e2e-away');
      await sleep(1500);
      await report('stayed', {
        same: window.__awayMarker === loadId,
        href: window.location.href,
        works: await settle(invoke('plugin:notification|is_permission_granted'), 10000),
      });
    },

    // The runtime's own keys and what a frame may do, driven by the test
    // with real key presses and clicks: each load reports "start" (a reload
    // shows as a new load id); the selection the find bar makes is
    // reported as it changes; the frame's attempts are reported once made.
    runtime: async function () {
      const loadId = String(Math.random());
      window.__runtimeLoad = loadId;
      const style = document.createElement('style');
      style.textContent =
        '#runtime-link { position: fixed; top: 0; left: 0; right: 0; height: 160px; display: block;' +
        ' background: #cde; } #runtime-paste { position: fixed; top: 170px; left: 10px; width: 300px;' +
        ' height: 60px; } .runtime-text { margin-top: 250px; } .runtime-far { margin-top: 1500px; }';
      document.head.appendChild(style);
      const link = document.createElement('a');
      link.id = 'runtime-link';
      link.href = 'https://127.0.0.1:' + window.location.port + '/clicked?via=link';
      link.target = '_blank';
      link.textContent = 'a link the user clicks';
      document.body.appendChild(link);
      [['runtime-first', 'runtime-text'], ['runtime-second', 'runtime-far']].forEach(function (p) {
        const para = document.createElement('p');
        para.id = p[0];
        para.className = p[1];
        para.textContent = 'Where the quokka lives, ' + p[0] + '.';
        document.body.appendChild(para);
      });
      const field = document.createElement('textarea');
      field.id = 'runtime-paste';
      document.body.appendChild(field);
      document.addEventListener('paste', function (e) {
        const files = [];
        for (const f of e.clipboardData.files) files.push({ name: f.name, type: f.type, size: f.size });
        e.preventDefault();
        report('paste', { files: files, types: Array.from(e.clipboardData.types) });
      });
      document.addEventListener('selectionchange', function () {
        const selection = window.getSelection();
        const node = selection.anchorNode;
        const owner = node && (node.nodeType === 1 ? node : node.parentElement);
        report('selection', { text: selection.toString(), in: owner ? owner.id : null });
      });
      await report('start', { loadId: loadId, href: window.location.href });
      // A sandboxed frame of its own origin (none), without any click:
      // it tries to move the window, blank it and open the browser.
      const port = window.location.port;
      const attempts = function () {
        const away = 'https://127.0.0.1:' + PORT + '/elsewhere?via=frame';
        const tried = [];
        function attempt(name, fn) {
          try {
            fn();
            tried.push(name);
          } catch (e) {
            tried.push(name + ': ' + e.name);
          }
        }
        attempt('top-blank', function () { top.location.href = 'about:blank'; });
        attempt('top-tamo', function () { top.location.href = 'tamo://chat/framed-top'; });
        attempt('top-away', function () { top.location.href = away; });
        for (let i = 0; i < 20; i++) {
          attempt('open-' + i, function () { window.open(away + '&open=' + i); });
        }
        attempt('self-tamo', function () { location.href = 'tamo://chat/framed'; });
        setTimeout(function () {
          parent.postMessage({ tried: tried }, '*');
          // Last, the frame sends itself elsewhere, twenty times.
          let n = 0;
          const again = setInterval(function () {
            if (++n > 20) clearInterval(again);
            location.href = away + '&self=' + n;
          }, 50);
        }, 1500);
      };
      // One the page lets navigate the top document: it blanks it.
      const blankTop = function () {
        top.location.href = 'about:blank';
      };
      async function runFrame(sandbox, body) {
        const frame = document.createElement('iframe');
        frame.setAttribute('sandbox', sandbox);
        frame.srcdoc = '<script>const PORT = ' + JSON.stringify(port) + ';(' + body.toString() + ')()<\/script>';
        const told = new Promise(function (resolve) {
          window.addEventListener('message', function on(e) {
            if (e.source !== frame.contentWindow) return;
            window.removeEventListener('message', on);
            resolve(e.data);
          });
        });
        document.body.appendChild(frame);
        const outcome = await settle(told, 10000);
        await sleep(3000);
        await report('frame', {
          outcome: outcome,
          sameLoad: window.__runtimeLoad === loadId,
          href: window.location.href,
        });
      }
      // The frames start when the test says (it hides the window first).
      for (;;) {
        const state = await realFetch('/e2e/press').then(function (r) {
          return r.json();
        });
        if (state.press === 'frame') await runFrame('allow-scripts', attempts);
        if (state.press === 'frame-top') await runFrame('allow-scripts allow-top-navigation', blankTop);
        await sleep(250);
      }
    },

    // Copy and paste as the user does it, driven by the test: a picture to
    // copy from the page's menu, text to select, a field of the page and a
    // field in a frame of the page's own. A paste reports where it arrived,
    // its types and markup and each file (with the picture's size, decoded
    // in the document that got it, whose File it must be) and its plain text.
    clipboard: async function () {
      const style = document.createElement('style');
      style.textContent =
        '#clip-image { position: fixed; top: 0; left: 0; width: 200px; height: 150px;' +
        ' image-rendering: pixelated; } #clip-words { position: fixed; top: 160px; left: 10px; margin: 0;' +
        ' font-size: 20px; } #clip-top { position: fixed; top: 200px; left: 10px; width: 300px;' +
        ' height: 60px; } #clip-frame { position: fixed; top: 280px; left: 10px; width: 400px;' +
        ' height: 100px; border: 0; } #clip-other { position: fixed; top: 390px; left: 10px; width: 400px;' +
        ' height: 100px; border: 0; } #log { margin-top: 500px; }';
      document.head.appendChild(style);
      // The picture, 4 × 3 red, drawn here and shown large.
      const canvas = document.createElement('canvas');
      canvas.width = 4;
      canvas.height = 3;
      const context = canvas.getContext('2d');
      context.fillStyle = '#f00';
      context.fillRect(0, 0, 4, 3);
      const image = document.createElement('img');
      image.id = 'clip-image';
      image.alt = 'picture';
      image.src = canvas.toDataURL('image/png');
      document.body.appendChild(image);
      const words = document.createElement('p');
      words.id = 'clip-words';
      words.textContent = 'Where the quokka lives';
      document.body.appendChild(words);
      const field = document.createElement('textarea');
      field.id = 'clip-top';
      document.body.appendChild(field);
      const frame = document.createElement('iframe');
      frame.id = 'clip-frame';
      frame.srcdoc = '<body style="margin:0"><textarea id="clip-inner" style="width:300px;height:60px">' +
        '</textarea></body>';
      const loaded = new Promise(function (resolve) {
        frame.addEventListener('load', resolve);
      });
      document.body.appendChild(frame);
      await loaded;

      function listen(doc, where) {
        const view = doc.defaultView;
        doc.addEventListener('paste', function (e) {
          e.preventDefault();
          const data = e.clipboardData;
          const types = Array.from(data.types);
          const html = data.getData('text/html');
          const text = data.getData('text/plain');
          const files = Array.from(data.files);
          Promise.all(files.map(function (f) {
            const described = { name: f.name, type: f.type, size: f.size, ownFile: f instanceof view.File };
            return view.createImageBitmap(f).then(function (bitmap) {
              described.width = bitmap.width;
              described.height = bitmap.height;
              return described;
            }, function (error) {
              described.error = String(error);
              return described;
            });
          })).then(function (described) {
            report('paste', { where: where, types: types, html: html, text: text, files: described });
          });
        });
      }
      listen(document, 'top');
      listen(frame.contentDocument, 'frame');
      // A frame of another origin (sandboxed: an opaque one) says what its
      // paste brought through a message.
      const other = document.createElement('iframe');
      other.id = 'clip-other';
      other.setAttribute('sandbox', 'allow-scripts');
      other.srcdoc = '<body style="margin:0"><textarea style="width:300px;height:60px"></textarea><script>' +
        'document.addEventListener("paste", function (e) { e.preventDefault();' +
        ' parent.postMessage({ types: Array.from(e.clipboardData.types),' +
        ' files: Array.from(e.clipboardData.files).map(function (f) { return f.type; }) }, "*"); });' +
        '<\/script></body>';
      window.addEventListener('message', function (e) {
        if (e.source !== other.contentWindow) return;
        report('paste', { where: 'other-origin frame', types: e.data.types, files: e.data.files });
      });
      const otherLoaded = new Promise(function (resolve) {
        other.addEventListener('load', resolve);
      });
      document.body.appendChild(other);
      await otherLoaded;
      await report('start', { href: window.location.href });
    },

    // A page whose frame, allowed to navigate the top document, blanks it
    // on every load: the shell puts the page back a bounded number of times.
    blanker: async function () {
      await report('start', { href: window.location.href });
      const frame = document.createElement('iframe');
      frame.setAttribute('sandbox', 'allow-scripts allow-top-navigation');
      frame.srcdoc = '<script>top.location.href = "about:blank";<\/script>';
      document.body.appendChild(frame);
      await sleep(60000);
    },

    // The update panel's calls: check, then install while listening to the
    // progress events; then the same with no update offered.
    update: async function () {
      const timeline = [];
      const listening = await settle(window.TamoUpdates.onProgress(function (p) {
        timeline.push({ kind: 'event', payload: p });
      }), 10000);
      await report('listen', { state: listening.state, reason: listening.reason || null });

      const check = await settle(window.TamoUpdates.check(), 30000);
      await report('check', { state: check.state, json: JSON.stringify(check.value), reason: check.reason || null });

      async function install() {
        timeline.length = 0;
        const done = window.TamoUpdates.install().then(
          function (value) {
            timeline.push({ kind: 'resolved', value: value });
          },
          function (reason) {
            timeline.push({ kind: 'rejected', reason: reason });
          },
        );
        const outcome = await settle(done, 60000);
        await sleep(500); // an event that arrived late would show after the answer
        return { state: outcome.state, timeline: timeline.slice() };
      }
      await report('install', await install());

      const state = await realFetch('/e2e/state').then(function (r) {
        return r.json();
      });
      await realFetch('/e2e/control?update=none');
      const none = await settle(window.TamoUpdates.check(), 30000);
      const noneInstall = await install();
      const restore = new URLSearchParams();
      restore.set('update', state.update.scenario);
      Object.keys(state.update.query).forEach(function (k) {
        state.update.query[k].forEach(function (v) {
          restore.append(k, v);
        });
      });
      await realFetch('/e2e/control?' + restore.toString());
      await report('none', { check: none, install: noneInstall });
    },

    // An install whose package download stalls after its first bytes: the
    // first progress event is reported, and the install is left running
    // (the test quits the shell meanwhile).
    stall: async function () {
      let progressed = null;
      const first = new Promise(function (resolve) {
        progressed = resolve;
      });
      const listening = await settle(window.TamoUpdates.onProgress(function (p) {
        progressed(p);
      }), 10000);
      window.TamoUpdates.install().catch(function () {});
      const seen = await settle(first, 60000);
      await report('progress', { listen: listening.state, state: seen.state, value: seen.value || null });
    },
  };

  // For bench/e2e_measure.py: ?calls=N invocations one after another. The
  // page's clock is coarse (about 1 ms), so besides each call's own time the
  // calls are also timed in blocks of ten.
  scenarios.bench = async function () {
    const calls = Number(new URLSearchParams(window.location.search).get('calls')) || 10000;
    const BLOCK = 10;
    const times = [];
    const blocks = [];
    for (let i = 0; i < 100; i++) await invoke('plugin:notification|is_permission_granted'); // warm-up
    const start = performance.now();
    let blockStart = start;
    for (let i = 0; i < calls; i++) {
      const t = performance.now();
      await invoke('plugin:notification|is_permission_granted');
      const now = performance.now();
      times.push(now - t);
      if ((i + 1) % BLOCK === 0) {
        blocks.push((now - blockStart) / BLOCK);
        blockStart = now;
      }
    }
    const total = performance.now() - start;
    function quantile(values, q) {
      const sorted = values.slice().sort(function (a, b) {
        return a - b;
      });
      return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
    }
    await report('roundtrip', {
      calls: calls,
      totalMs: total,
      medianMs: quantile(times, 0.5),
      p90Ms: quantile(times, 0.9),
      p99Ms: quantile(times, 0.99),
      blockMedianMs: quantile(blocks, 0.5),
      callsPerSecond: calls / (total / 1000),
    });
  };

  // Many invocations: ?calls=N one after another, then ?concurrent=M at
  // once, ?rounds=R times; every one must be answered with the command's
  // answer (a boolean). Between rounds the page rests ?rest=MS so that
  // bench/load_measure.py can read the shell's memory. The defaults keep
  // the e2e tier short.
  scenarios.load = async function () {
    const query = new URLSearchParams(window.location.search);
    const calls = Number(query.get('calls')) || 300;
    const concurrent = Number(query.get('concurrent')) || 200;
    const rounds = Number(query.get('rounds')) || 1;
    const rest = Number(query.get('rest')) || 0;
    const COMMAND = 'plugin:notification|is_permission_granted';
    function answered(value) {
      return typeof value === 'boolean';
    }
    await report('ready', { calls: calls, concurrent: concurrent, rounds: rounds });
    await sleep(rest);
    for (let round = 1; round <= rounds; round++) {
      const counts = { round: round, sequential: 0, sequentialAnswered: 0, concurrent: 0, concurrentAnswered: 0 };
      const failures = [];
      const started = performance.now();
      for (let i = 0; i < calls; i++) {
        counts.sequential++;
        try {
          if (answered(await invoke(COMMAND))) counts.sequentialAnswered++;
        } catch (e) {
          if (failures.length < 5) failures.push(String(e));
        }
      }
      counts.sequentialMs = performance.now() - started;
      const batchStarted = performance.now();
      const batch = [];
      for (let i = 0; i < concurrent; i++) batch.push(invoke(COMMAND));
      counts.concurrent = batch.length;
      for (const outcome of await Promise.allSettled(batch)) {
        if (outcome.status === 'fulfilled' && answered(outcome.value)) counts.concurrentAnswered++;
        else if (outcome.status === 'rejected' && failures.length < 5) failures.push(String(outcome.reason));
      }
      counts.concurrentMs = performance.now() - batchStarted;
      counts.failures = failures;
      await report('round', counts);
      await sleep(rest);
    }
  };

  // For bench/soak.py: a page that works for as long as it is shown.
  // Every tick ?burst=N invocations, every ?notify=T ticks a notification,
  // every ?download=T ticks an attachment, then a rest of ?rest=MS. Its
  // reports go out every ?every=T ticks and leave no trace in the page
  // (no log line): the page must not grow while the shell's growth is read.
  // ?burst=0 makes the reference page: shown, idle.
  scenarios.soak = async function () {
    const query = new URLSearchParams(window.location.search);
    function number(name, fallback) {
      const value = query.get(name);
      return value === null ? fallback : Number(value);
    }
    const burst = number('burst', 20);
    const notifyEvery = number('notify', 10);
    const downloadEvery = number('download', 50);
    const rest = number('rest', 50);
    const every = number('every', 20);
    const loadId = String(Math.random()).slice(2);
    const counts = { loadId: loadId, tick: 0, answered: 0, failed: 0, notified: 0, downloads: 0 };
    function quiet(check) {
      return realFetch('/e2e/report', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ name: 'soak', check: check, value: counts }),
      }).catch(function () {});
    }
    await quiet('start');
    for (;;) {
      counts.tick++;
      for (let i = 0; i < burst; i++) {
        try {
          if (typeof (await invoke('plugin:notification|is_permission_granted')) === 'boolean') counts.answered++;
          else counts.failed++;
        } catch (e) {
          counts.failed++;
        }
      }
      if (burst > 0 && notifyEvery > 0 && counts.tick % notifyEvery === 0) {
        try {
          await invoke('plugin:notification|notify', {
            options: { title: 'Soak ' + counts.tick, body: 'A message of tick ' + counts.tick },
          });
          counts.notified++;
        } catch (e) {
          counts.failed++;
        }
      }
      if (burst > 0 && downloadEvery > 0 && counts.tick % downloadEvery === 0) {
        const link = document.createElement('a');
        link.href = '/files/soak-' + loadId + '-' + counts.tick + '.txt';
        document.body.appendChild(link);
        link.click();
        link.remove();
        counts.downloads++;
      }
      if (counts.tick % every === 0) await quiet('tick');
      await sleep(rest);
    }
  };

  async function main() {
    const run = scenarios[scenario];
    if (!run) {
      await report('done', { error: 'no such scenario' });
      return;
    }
    try {
      await run();
      await report('done', { ok: true });
    } catch (e) {
      await report('done', { error: String(e && e.stack ? e.stack : e) });
    }
    if (next.length > 0) {
      window.location.href = '/e2e/' + next[0] + (next.length > 1 ? '?next=' + next.slice(1).join(',') : '');
    }
  }

  window.addEventListener('load', function () {
    main();
  });
})();
