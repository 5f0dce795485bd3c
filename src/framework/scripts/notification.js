// Replaces the page's Notification interface with one that forwards to the
// shell's notification commands.
//
// Not strict on purpose: a page that passes the same options object twice
// gets the title of its first notification again, as with a frozen object in
// sloppy code, instead of an exception from inside the constructor.
(function () {
  const bridge = window[__TEMPLATE_bridge_global__];
  let permission = 'default';

  function settle(answer) {
    permission = answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer;
  }

  function Notification(title, options) {
    const target = options || {};
    target.title = title;
    Object.freeze(target);
    bridge.invoke('plugin:notification|notify', { options: target }).catch(function () {});
  }

  Notification.requestPermission = function () {
    return bridge.invoke('plugin:notification|request_permission').then(function (answer) {
      settle(answer);
      return answer;
    });
  };

  Object.defineProperty(Notification, 'permission', {
    enumerable: true,
    configurable: false,
    get: function () {
      return permission;
    },
    set: function () {
      throw new Error('Readonly property');
    },
  });

  window.Notification = Notification;

  // Settled once at installation, without asking the shell.
  settle(window.Notification.permission === 'granted' ? 'granted' : 'denied');
})();
