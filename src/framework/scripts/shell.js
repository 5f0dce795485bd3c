// The shell flag, read-only, and the bridge object the other scripts fill.
(function () {
  'use strict';
  Object.defineProperty(window, __TEMPLATE_shell_flag__, {
    value: true,
    enumerable: true,
    writable: false,
    configurable: false,
  });
  if (!window[__TEMPLATE_bridge_global__]) {
    window[__TEMPLATE_bridge_global__] = {};
  }
})();
