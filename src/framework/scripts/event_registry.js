// The page's side of event listeners: which callback serves which listener,
// so that unlistening can drop the callback too.
(function () {
  'use strict';
  const bridge = window[__TEMPLATE_bridge_global__];
  const listeners = new Map(); // event name -> Map(listener id -> callback id)

  bridge.events = {
    registerListener: function (event, eventId, handlerId) {
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(eventId, handlerId);
    },
    listenerHandler: function (event, eventId) {
      const byId = listeners.get(event);
      return byId ? byId.get(eventId) : undefined;
    },
    forgetListener: function (event, eventId) {
      const byId = listeners.get(event);
      if (!byId) return;
      byId.delete(eventId);
      if (byId.size === 0) listeners.delete(event);
    },
  };
})();
