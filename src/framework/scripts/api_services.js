// The global page API, third part: the sections of the registered services.
(function () {
  'use strict';
  const bridge = window[__TEMPLATE_bridge_global__];
  const api = window[__TEMPLATE_api_global__] || (window[__TEMPLATE_api_global__] = {});

  function invoke(cmd, args) {
    return bridge.invoke(cmd, args);
  }

  api.autostart = {
    enable: function () {
      return invoke('plugin:autostart|enable');
    },
    disable: function () {
      return invoke('plugin:autostart|disable');
    },
    isEnabled: function () {
      return invoke('plugin:autostart|is_enabled');
    },
  };

  api.deepLink = {
    getCurrent: function () {
      return invoke('plugin:deep-link|get_current');
    },
    onOpenUrl: function (handler) {
      return api.event.listen('deep-link://new-url', function (event) {
        handler(event.payload);
      });
    },
  };

  api.notification = {
    isPermissionGranted: function () {
      const permission = window.Notification.permission;
      if (permission !== 'default') return Promise.resolve(permission === 'granted');
      return invoke('plugin:notification|is_permission_granted');
    },
    requestPermission: function () {
      return window.Notification.requestPermission();
    },
    sendNotification: function (options) {
      if (typeof options === 'string') {
        new window.Notification(options);
      } else {
        new window.Notification(options.title, options);
      }
    },
    pending: function () {
      return invoke('plugin:notification|get_pending');
    },
    cancel: function (ids) {
      return invoke('plugin:notification|cancel', { notifications: ids });
    },
    active: function () {
      return invoke('plugin:notification|get_active');
    },
    removeAllActive: function () {
      return invoke('plugin:notification|remove_active');
    },
    createChannel: function (channel) {
      return invoke('plugin:notification|create_channel', Object.assign({}, channel));
    },
  };

  api.updater = {
    check: function (options) {
      return invoke('plugin:updater|check', Object.assign({}, options));
    },
  };
})();
