// The global page API, first part: core, event, mocks and dpi.
(function () {
  'use strict';
  const bridge = window[__TEMPLATE_bridge_global__];
  const api = window[__TEMPLATE_api_global__] || (window[__TEMPLATE_api_global__] = {});

  function invoke(cmd, args, options) {
    return bridge.invoke(cmd, args, options);
  }

  api.core = {
    invoke: invoke,
    transformCallback: function (callback, once) {
      return bridge.transformCallback(callback, once);
    },
    convertFileSrc: function (path, protocol) {
      return bridge.convertFileSrc(path, protocol);
    },
    isShell: function () {
      return window[__TEMPLATE_shell_flag__] === true;
    },
  };

  function unlistenFn(event, eventId) {
    return function () {
      bridge.events.unregisterListener(event, eventId);
      return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
    };
  }

  function listen(event, handler, options) {
    const handlerId = bridge.transformCallback(handler);
    const target = options && options.target !== undefined ? options.target : { kind: 'Any' };
    return invoke('plugin:event|listen', { event: event, target: target, handler: handlerId }).then(
      function (eventId) {
        bridge.events.registerListener(event, eventId, handlerId);
        return unlistenFn(event, eventId);
      },
      function (reason) {
        bridge.unregisterCallback(handlerId);
        throw reason;
      },
    );
  }

  api.event = {
    listen: listen,
    once: function (event, handler, options) {
      let unlisten = null;
      let done = false;
      return listen(
        event,
        function (e) {
          if (done) return;
          done = true;
          if (unlisten) unlisten();
          handler(e);
        },
        options,
      ).then(function (fn) {
        unlisten = fn;
        if (done) fn();
        return fn;
      });
    },
    emit: function (event, payload) {
      return invoke('plugin:event|emit', { event: event, payload: payload });
    },
    emitTo: function (target, event, payload) {
      return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });
    },
  };

  // Tests of page code replace the transport with a handler of their own.
  let realTransport = null;
  api.mocks = {
    mockIPC: function (handler) {
      if (realTransport === null) realTransport = bridge.transport;
      bridge.transport = function (message) {
        Promise.resolve()
          .then(function () {
            return handler(message.cmd, message.payload);
          })
          .then(
            function (value) {
              bridge.runCallback(message.callback, value);
            },
            function (reason) {
              bridge.runCallback(message.error, reason);
            },
          );
      };
    },
    clearMocks: function () {
      if (realTransport !== null) bridge.transport = realTransport;
      realTransport = null;
    },
  };

  function Size(kind, width, height) {
    this.type = kind;
    this.width = width;
    this.height = height;
  }
  function Position(kind, x, y) {
    this.type = kind;
    this.x = x;
    this.y = y;
  }
  api.dpi = {
    LogicalSize: function (width, height) {
      const s = new Size('Logical', width, height);
      s.toPhysical = function (scale) {
        return new api.dpi.PhysicalSize(width * scale, height * scale);
      };
      return s;
    },
    PhysicalSize: function (width, height) {
      const s = new Size('Physical', width, height);
      s.toLogical = function (scale) {
        return new api.dpi.LogicalSize(width / scale, height / scale);
      };
      return s;
    },
    LogicalPosition: function (x, y) {
      const p = new Position('Logical', x, y);
      p.toPhysical = function (scale) {
        return new api.dpi.PhysicalPosition(x * scale, y * scale);
      };
      return p;
    },
    PhysicalPosition: function (x, y) {
      const p = new Position('Physical', x, y);
      p.toLogical = function (scale) {
        return new api.dpi.LogicalPosition(x / scale, y / scale);
      };
      return p;
    },
  };
})();
