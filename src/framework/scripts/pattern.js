// Pages talk to the bridge directly; there is no isolating frame in between.
(function () {
  'use strict';
  Object.defineProperty(window[__TEMPLATE_bridge_global__], 'pattern', {
    value: Object.freeze({ pattern: 'plain' }),
    enumerable: true,
  });
})();
