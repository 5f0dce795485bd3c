// The global page API, second part: app, window, webview, webviewWindow,
// menu, tray, image and path. Everything that reaches the shell goes through
// invoke, so the access table decides what a page may really use.
(function () {
  'use strict';
  const bridge = window[__TEMPLATE_bridge_global__];
  const api = window[__TEMPLATE_api_global__] || (window[__TEMPLATE_api_global__] = {});

  function invoke(cmd, args) {
    return bridge.invoke(cmd, args);
  }

  api.app = {
    getName: function () {
      return invoke('plugin:app|name');
    },
    getVersion: function () {
      return invoke('plugin:app|version');
    },
    getIdentifier: function () {
      return invoke('plugin:app|identifier');
    },
    show: function () {
      return invoke('plugin:app|app_show');
    },
    hide: function () {
      return invoke('plugin:app|app_hide');
    },
  };

  const WINDOW_COMMANDS = {
    show: 'show',
    hide: 'hide',
    close: 'close',
    minimize: 'minimize',
    unminimize: 'unminimize',
    maximize: 'maximize',
    unmaximize: 'unmaximize',
    toggleMaximize: 'toggle_maximize',
    setFocus: 'set_focus',
    isVisible: 'is_visible',
    isMinimized: 'is_minimized',
    isMaximized: 'is_maximized',
    isFocused: 'is_focused',
    startDragging: 'start_dragging',
    title: 'title',
  };

  function Window(label) {
    this.label = label;
    const self = this;
    Object.keys(WINDOW_COMMANDS).forEach(function (name) {
      self[name] = function () {
        return invoke('plugin:window|' + WINDOW_COMMANDS[name], { label: label });
      };
    });
    this.setTitle = function (value) {
      return invoke('plugin:window|set_title', { label: label, value: value });
    };
  }

  function Webview(windowLabel, label) {
    this.windowLabel = windowLabel;
    this.label = label;
    this.setZoom = function (value) {
      return invoke('plugin:webview|set_webview_zoom', { label: label, value: value });
    };
    this.reload = function () {
      return invoke('plugin:webview|reload', { label: label });
    };
  }

  function current() {
    return bridge.metadata;
  }

  api.window = {
    Window: Window,
    getCurrentWindow: function () {
      return new Window(current().currentWindow.label);
    },
    getAllWindows: function () {
      return invoke('plugin:window|get_all_windows');
    },
  };

  api.webview = {
    Webview: Webview,
    getCurrentWebview: function () {
      const m = current().currentWebview;
      return new Webview(m.windowLabel, m.label);
    },
  };

  api.webviewWindow = {
    getCurrentWebviewWindow: function () {
      const m = current().currentWebview;
      const w = new Window(m.windowLabel);
      const v = new Webview(m.windowLabel, m.label);
      Object.keys(v).forEach(function (k) {
        if (!(k in w)) w[k] = v[k];
      });
      return w;
    },
  };

  function resource(kind) {
    return {
      new: function (options) {
        return invoke('plugin:menu|new', { kind: kind, options: options });
      },
    };
  }

  api.menu = {
    Menu: resource('Menu'),
    MenuItem: resource('MenuItem'),
    CheckMenuItem: resource('Check'),
    Submenu: resource('Submenu'),
    PredefinedMenuItem: resource('Predefined'),
  };

  api.tray = {
    TrayIcon: {
      new: function (options) {
        return invoke('plugin:tray|new', { options: options });
      },
      getById: function (id) {
        return invoke('plugin:tray|get_by_id', { id: id });
      },
      removeById: function (id) {
        return invoke('plugin:tray|remove_by_id', { id: id });
      },
    },
  };

  api.image = {
    Image: {
      fromBytes: function (bytes) {
        return invoke('plugin:image|from_bytes', { bytes: bytes });
      },
      fromPath: function (path) {
        return invoke('plugin:image|from_path', { path: path });
      },
    },
  };

  function directory(name) {
    return function () {
      return invoke('plugin:path|resolve_directory', { directory: name });
    };
  }

  api.path = {
    sep: function () {
      return bridge.path.sep;
    },
    delimiter: function () {
      return bridge.path.delimiter;
    },
    appDataDir: directory('AppData'),
    appLocalDataDir: directory('AppLocalData'),
    appCacheDir: directory('AppCache'),
    tempDir: directory('Temp'),
    join: function () {
      return invoke('plugin:path|join', { paths: Array.prototype.slice.call(arguments) });
    },
    resolve: function () {
      return invoke('plugin:path|resolve', { paths: Array.prototype.slice.call(arguments) });
    },
  };
})();
