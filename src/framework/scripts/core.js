// invoke, the callback table, and the address builder for the shell's own
// protocols.
(function () {
  'use strict';
  const bridge = window[__TEMPLATE_bridge_global__];
  const LOCALHOST_FORM = __TEMPLATE_localhost_protocols__;
  const HTTP_SCHEME = __TEMPLATE_http_scheme__;
  const ASSET_SCHEME = __TEMPLATE_asset_scheme__;
  const OS_NAME = __TEMPLATE_os_name__;
  const RETRY_MS = 50;

  const callbacks = new Map();
  const queue = [];
  let retry = null;

  function uid() {
    return window.crypto.getRandomValues(new Uint32Array(1))[0];
  }

  function transformCallback(callback, once) {
    let id = uid();
    while (callbacks.has(id)) id = uid();
    callbacks.set(id, function (data) {
      if (once) callbacks.delete(id);
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn('No callback with id ' + id + '; the page was probably reloaded while a command ran.');
    }
  }

  function hasTransport() {
    return typeof bridge.transport === 'function';
  }

  // Until the transport exists, invocations wait in order.
  function flush() {
    retry = null;
    if (!hasTransport()) {
      retry = window.setTimeout(flush, RETRY_MS);
      return;
    }
    while (queue.length > 0) bridge.transport(queue.shift());
  }

  function send(message) {
    if (hasTransport() && queue.length === 0) {
      bridge.transport(message);
      return;
    }
    queue.push(message);
    if (retry === null) retry = window.setTimeout(flush, RETRY_MS);
  }

  function invoke(cmd, args, options) {
    const payload = args === undefined ? {} : args;
    return new Promise(function (resolve, reject) {
      const callback = transformCallback(function (value) {
        callbacks.delete(error);
        resolve(value);
      }, true);
      const error = transformCallback(function (reason) {
        callbacks.delete(callback);
        reject(reason);
      }, true);
      send({ cmd: cmd, callback: callback, error: error, payload: payload, options: options });
    });
  }

  function convertFileSrc(path, protocol) {
    const scheme = protocol === undefined ? ASSET_SCHEME : protocol;
    const encoded = encodeURIComponent(path);
    return LOCALHOST_FORM ? HTTP_SCHEME + '://' + scheme + '.localhost/' + encoded : scheme + '://localhost/' + encoded;
  }

  bridge.invoke = invoke;
  bridge.transformCallback = transformCallback;
  bridge.unregisterCallback = unregisterCallback;
  bridge.runCallback = runCallback;
  bridge.convertFileSrc = convertFileSrc;
  bridge.os = OS_NAME;
})();
