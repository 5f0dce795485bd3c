// The system's path separator and path-list delimiter.
(function () {
  'use strict';
  window[__TEMPLATE_bridge_global__].path = Object.freeze({
    sep: __TEMPLATE_path_separator__,
    delimiter: __TEMPLATE_path_delimiter__,
  });
})();
