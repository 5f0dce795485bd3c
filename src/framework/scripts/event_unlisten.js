// Listener removal on the page side: forget the listener and its callback.
(function () {
  'use strict';
  const bridge = window[__TEMPLATE_bridge_global__];
  bridge.events.unregisterListener = function (event, eventId) {
    const handlerId = bridge.events.listenerHandler(event, eventId);
    bridge.events.forgetListener(event, eventId);
    if (handlerId !== undefined) bridge.unregisterCallback(handlerId);
  };
})();
