// The app's only way to the desktop shell: the page API that the shell
// installs before this script runs (window.__TAMO__). In a plain browser it
// is missing, and every call rejects.
(function () {
  'use strict';

  function api() {
    return window.__TAMO__ || null;
  }

  function unavailable() {
    return Promise.reject('not running inside the Tamo desktop app');
  }

  window.TamoShell = {
    available: function () {
      return window.__TAMO_SHELL__ === true && api() !== null;
    },
    invoke: function (command, args) {
      const a = api();
      return a ? a.core.invoke(command, args) : unavailable();
    },
    // Resolves to a function that stops listening.
    listen: function (event, handler) {
      const a = api();
      return a ? a.event.listen(event, handler) : unavailable();
    },
    // Reports what the page does to the service (its activity log).
    report: function (record) {
      return window
        .fetch('/e2e/report', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify(record),
          keepalive: true,
        })
        .catch(function () {});
    },
  };
})();
