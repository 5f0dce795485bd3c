// The message channel: a frozen object whose only member hands a text to the
// web view's native message channel.
(function () {
  'use strict';
  const post = __TEMPLATE_native_post__;
  Object.defineProperty(window, __TEMPLATE_message_channel__, {
    value: Object.freeze({
      postMessage: function (message) {
        post(String(message));
      },
    }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
