// The native update, as the app drives it: ask, install, follow the progress.
(function () {
  'use strict';
  const PROGRESS_EVENT = 'tamo-update-progress';

  window.TamoUpdates = {
    PROGRESS_EVENT: PROGRESS_EVENT,
    // UpdateInfo ({version, currentVersion, notes, date}) or null.
    check: function () {
      return window.TamoShell.invoke('check_native_update');
    },
    // Ends the app when the update installs; otherwise rejects with the reason.
    install: function () {
      return window.TamoShell.invoke('install_native_update');
    },
    // handler(progress) for every {event, chunkLength, downloaded, contentLength}.
    onProgress: function (handler) {
      return window.TamoShell.listen(PROGRESS_EVENT, function (e) {
        handler(e.payload);
      });
    },
  };
})();
