// The labels of the window and web view this document lives in.
(function () {
  'use strict';
  window[__TEMPLATE_bridge_global__].metadata = {
    currentWindow: { label: __TEMPLATE_window_label__ },
    currentWebview: { windowLabel: __TEMPLATE_window_label__, label: __TEMPLATE_webview_label__ },
  };
})();
