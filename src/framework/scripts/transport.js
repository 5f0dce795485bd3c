// How an invocation reaches the shell: a POST to the shell's IPC protocol, or,
// once that has failed in this document (a content policy may block it),
// JSON text through the message channel. Holds the invocation key.
(function () {
  'use strict';
  const bridge = window[__TEMPLATE_bridge_global__];
  const KEY = __TEMPLATE_invoke_key__;
  const IPC_BASE = __TEMPLATE_ipc_base__;
  const HOOK = __TEMPLATE_serialize_hook__;
  const CHANNEL = __TEMPLATE_message_channel__;
  const CALLBACK_HEADER = __TEMPLATE_callback_header__;
  const ERROR_HEADER = __TEMPLATE_error_header__;
  const KEY_HEADER = __TEMPLATE_key_header__;
  const RESPONSE_HEADER = __TEMPLATE_response_header__;
  const RESPONSE_OK = __TEMPLATE_response_ok__;
  const RESPONSE_ERROR = __TEMPLATE_response_error__;
  const KEY_FIELD = __TEMPLATE_channel_key_field__;
  const BLOCKED_OPTION = __TEMPLATE_protocol_blocked_option__;
  const RAW_OPTION = __TEMPLATE_raw_payload_option__;

  let protocolBlocked = false;

  // Type tags rather than instanceof, so values from other frames count too.
  function tag(value) {
    return Object.prototype.toString.call(value);
  }

  function isRaw(value) {
    return tag(value) === '[object ArrayBuffer]' || ArrayBuffer.isView(value) || Array.isArray(value);
  }

  function rawBytes(value) {
    if (tag(value) === '[object ArrayBuffer]') return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return Uint8Array.from(value);
  }

  // Applied at every depth by JSON.stringify.
  function replacer(key, value) {
    if (value !== null && typeof value === 'object' && typeof value[HOOK] === 'function') {
      return value[HOOK]();
    }
    const t = tag(value);
    if (t === '[object Map]') return Object.fromEntries(value);
    if (t === '[object Uint8Array]') return Array.from(value);
    if (t === '[object ArrayBuffer]') return Array.from(new Uint8Array(value));
    return value;
  }

  function encode(payload) {
    if (isRaw(payload)) return { contentType: 'application/octet-stream', body: rawBytes(payload) };
    return { contentType: 'application/json', body: JSON.stringify(payload, replacer) };
  }

  function decode(response) {
    const type = (response.headers.get('Content-Type') || '').split(';')[0].trim().toLowerCase();
    if (type === 'application/json') return response.json();
    if (type === 'text/plain') return response.text();
    return response.arrayBuffer();
  }

  function sendChannel(message) {
    const raw = isRaw(message.payload);
    const payload = raw ? Array.from(rawBytes(message.payload)) : message.payload;
    const options = Object.assign({}, message.options);
    options[BLOCKED_OPTION] = protocolBlocked;
    if (raw) options[RAW_OPTION] = true;
    const text = {
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      options: options,
      payload: payload,
    };
    text[KEY_FIELD] = KEY;
    window[CHANNEL].postMessage(JSON.stringify(text, replacer));
  }

  function sendRequest(message) {
    const encoded = encode(message.payload);
    const headers = Object.assign({}, message.options && message.options.headers);
    headers['Content-Type'] = encoded.contentType;
    headers[CALLBACK_HEADER] = String(message.callback);
    headers[ERROR_HEADER] = String(message.error);
    headers[KEY_HEADER] = KEY;
    window
      .fetch(IPC_BASE + encodeURIComponent(message.cmd), { method: 'POST', body: encoded.body, headers: headers })
      .then(
        function (response) {
          const marker = response.headers.get(RESPONSE_HEADER);
          const id = marker === RESPONSE_OK ? message.callback : marker === RESPONSE_ERROR ? message.error : null;
          // No marker: the shell dropped the invocation, and it stays pending.
          if (id === null) return undefined;
          return decode(response).then(
            function (value) {
              bridge.runCallback(id, value);
            },
            function (reason) {
              bridge.runCallback(message.error, String(reason));
            },
          );
        },
        function (reason) {
          if (!protocolBlocked) {
            protocolBlocked = true;
            console.warn('IPC protocol request failed; the message channel is used from now on.', reason);
          }
          sendChannel(message);
        },
      );
  }

  Object.defineProperty(bridge, 'transport', {
    value: function (message) {
      if (protocolBlocked) sendChannel(message);
      else sendRequest(message);
    },
    writable: true,
    configurable: true,
  });
})();
