// The messenger app: chat list, the pages that links open (a chat, a sticker
// set, a channel, an invitation), the update panel and notifications.
(function () {
  'use strict';
  const shell = window.TamoShell;
  const updates = window.TamoUpdates;
  const loadId = Array.from(window.crypto.getRandomValues(new Uint32Array(2)), function (n) {
    return n.toString(16);
  }).join('');

  const CHATS = [
    { id: 'abc', title: 'Алиса', messages: [['Алиса', 'Привет! Созвонимся вечером?'], ['Я', 'Да, после семи.']] },
    { id: 'family', title: 'Семья', messages: [['Мама', 'Купи хлеба, пожалуйста']] },
    { id: 'work', title: 'Работа', messages: [['Борис', 'Релиз в четверг'], ['Вера', 'Тесты зелёные']] },
    { id: 'team_42', title: 'Команда 42', messages: [['Гена', 'Кто на дежурстве?']] },
  ];
  const CHANNELS = { news: 'Новости Tamo', tamo: 'Tamo для разработчиков' };
  const STICKERS = ['😀', '😎', '🐱', '🚀', '🎉', '🍕', '🌈', '🦊'];

  function el(tag, attrs, children) {
    const node = document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (k) {
      if (k === 'text') node.textContent = attrs[k];
      else node.setAttribute(k, attrs[k]);
    });
    (children || []).forEach(function (c) {
      node.appendChild(c);
    });
    return node;
  }

  // What the address shows: {view, id}.
  function route() {
    const params = new URLSearchParams(window.location.search);
    const path = window.location.pathname.split('/').filter(Boolean);
    if (path.length === 2 && path[0] === 'c') return { view: 'channel', id: decodeURIComponent(path[1]) };
    if (path.length === 2 && path[0] === 'join') return { view: 'join', id: decodeURIComponent(path[1]) };
    if (params.has('chat')) return { view: 'chat', id: params.get('chat') };
    if (params.has('sticker')) return { view: 'sticker', id: params.get('sticker') };
    return { view: 'home', id: '' };
  }

  function renderChatList(current) {
    const list = document.getElementById('chat-list');
    CHATS.forEach(function (chat) {
      const link = el('a', { href: '/?chat=' + encodeURIComponent(chat.id), class: 'chat', 'data-chat': chat.id }, [
        el('span', { class: 'avatar', text: chat.title.charAt(0) }),
        el('span', { class: 'chat-text' }, [
          el('strong', { text: chat.title }),
          el('small', { text: chat.messages[chat.messages.length - 1][1] }),
        ]),
      ]);
      if (current.view === 'chat' && current.id === chat.id) link.classList.add('active');
      list.appendChild(link);
    });
    list.appendChild(el('a', { href: '/c/news', class: 'chat' }, [
      el('span', { class: 'avatar channel', text: '#' }),
      el('span', { class: 'chat-text' }, [el('strong', { text: CHANNELS.news }), el('small', { text: 'канал' })]),
    ]));
  }

  function renderChat(view, id) {
    const chat = CHATS.find(function (c) {
      return c.id === id;
    }) || { id: id, title: 'Чат ' + id, messages: [] };
    const log = el('div', { class: 'messages' });
    chat.messages.forEach(function (m) {
      log.appendChild(el('p', { class: m[0] === 'Я' ? 'message mine' : 'message' }, [
        el('b', { text: m[0] }), document.createTextNode(' ' + m[1]),
      ]));
    });
    if (chat.messages.length === 0) log.appendChild(el('p', { class: 'muted', text: 'Сообщений пока нет.' }));
    const input = el('input', { type: 'text', placeholder: 'Сообщение', 'aria-label': 'Сообщение' });
    const form = el('form', { class: 'compose' }, [input, el('button', { type: 'submit', text: 'Отправить' })]);
    form.addEventListener('submit', function (e) {
      e.preventDefault();
      if (!input.value.trim()) return;
      log.appendChild(el('p', { class: 'message mine' }, [el('b', { text: 'Я' }), document.createTextNode(' ' + input.value)]));
      input.value = '';
    });
    view.append(el('h1', { text: chat.title }), log, form);
  }

  function renderView(current) {
    const view = document.getElementById('view');
    view.textContent = '';
    view.dataset.view = current.view;
    view.dataset.id = current.id;
    if (current.view === 'chat') {
      renderChat(view, current.id);
    } else if (current.view === 'sticker') {
      const grid = el('div', { class: 'stickers' });
      STICKERS.forEach(function (s) {
        grid.appendChild(el('span', { class: 'sticker', text: s }));
      });
      view.append(el('h1', { text: 'Набор стикеров ' + current.id }), grid,
        el('button', { type: 'button', text: 'Добавить набор' }));
    } else if (current.view === 'channel') {
      view.append(el('h1', { text: CHANNELS[current.id] || 'Канал ' + current.id }),
        el('p', { class: 'muted', text: 'Канал /c/' + current.id }),
        el('p', { class: 'message', text: 'Вышла версия 1.8.0: стикеры теперь ищутся по словам.' }));
    } else if (current.view === 'join') {
      view.append(el('h1', { text: 'Приглашение' }),
        el('p', { text: 'Вас пригласили в группу по ссылке ' + current.id + '.' }),
        el('button', { type: 'button', text: 'Вступить' }));
    } else {
      view.append(el('h1', { text: 'Добро пожаловать в Tamo' }),
        el('p', { class: 'muted', text: 'Выберите чат слева.' }));
    }
  }

  function say(node, text, isError) {
    node.textContent = text;
    node.classList.toggle('error', Boolean(isError));
  }

  // -- update panel ---------------------------------------------------------
  function setupUpdates() {
    const info = document.getElementById('update-info');
    const list = document.getElementById('update-events');
    const bar = document.getElementById('update-progress');
    const result = document.getElementById('update-result');

    function showInfo(value) {
      info.textContent = '';
      if (value === null) {
        info.textContent = 'Обновлений нет.';
        return;
      }
      document.getElementById('update-current').textContent = 'Версия приложения: ' + value.currentVersion;
      [['Версия', value.version], ['Заметки', value.notes], ['Дата', value.date]].forEach(function (row) {
        info.appendChild(el('div', {}, [el('b', { text: row[0] + ': ' }), document.createTextNode(row[1] === null ? '—' : row[1])]));
      });
      info.appendChild(el('code', { class: 'raw', text: JSON.stringify(value) }));
    }

    updates.onProgress(function (p) {
      list.appendChild(el('li', { text: JSON.stringify(p) }));
      shell.report({ name: 'update', event: 'progress', loadId: loadId, payload: p });
      if (p.event === 'progress') {
        bar.hidden = false;
        if (p.contentLength) {
          bar.max = p.contentLength;
          bar.value = p.downloaded;
        } else {
          bar.removeAttribute('value');
        }
      }
    }).catch(function (reason) {
      list.appendChild(el('li', { class: 'error', text: 'Ход загрузки недоступен: ' + reason }));
    });

    document.getElementById('update-check').addEventListener('click', function () {
      say(result, 'Проверка…');
      updates.check().then(
        function (value) {
          showInfo(value);
          say(result, 'Ответ: ' + JSON.stringify(value));
        },
        function (reason) {
          say(result, 'Ошибка: ' + reason, true);
        },
      );
    });
    document.getElementById('update-install').addEventListener('click', function () {
      list.textContent = '';
      bar.hidden = true;
      say(result, 'Установка…');
      updates.install().then(
        function (value) {
          say(result, 'Ответ: ' + JSON.stringify(value));
          shell.report({ name: 'update', event: 'resolved', loadId: loadId, value: value });
        },
        function (reason) {
          say(result, 'Отказ: ' + reason, true);
          shell.report({ name: 'update', event: 'rejected', loadId: loadId, reason: reason });
        },
      );
    });

    // The end-to-end tests press a button through the service (once): an
    // update is installed the way a user starts it.
    window
      .fetch('/e2e/press')
      .then(function (r) {
        return r.ok ? r.json() : { press: null };
      })
      .then(function (answer) {
        if (answer.press === 'install') document.getElementById('update-install').click();
      })
      .catch(function () {});
  }

  // -- notifications ----------------------------------------------------------
  function setupNotifications() {
    const permission = document.getElementById('notify-permission');
    const result = document.getElementById('notify-result');
    function showPermission() {
      permission.textContent = window.Notification ? window.Notification.permission : 'нет';
    }
    showPermission();
    document.getElementById('notify-send').addEventListener('click', function () {
      window.Notification.requestPermission().then(
        function (answer) {
          showPermission();
          if (answer !== 'granted') {
            say(result, 'Разрешение: ' + answer, true);
            return;
          }
          new window.Notification('Алиса', { body: 'Привет! Созвонимся вечером?' });
          say(result, 'Уведомление отправлено.');
        },
        function (reason) {
          say(result, 'Ошибка: ' + reason, true);
        },
      );
    });
  }

  // -- the test service's own settings ----------------------------------------
  const OFFERS = {
    signed: 'update=flat&package=tamo-update.bin',
    bad: 'update=flat&package=tamo-update-bad.bin',
    none: 'update=none',
  };
  const RELEASE = '&version=1.8.0&notes=' + encodeURIComponent('Faster start, and stickers in search.') +
    '&date=' + encodeURIComponent('2024-05-01T09:05:07.250+03:00');

  function setupServicePanel() {
    const select = document.getElementById('offer');
    window.fetch('/e2e/state').then(function (r) {
      return r.json();
    }).then(function (state) {
      const u = state.update;
      const pkg = u.query && u.query.package ? u.query.package[0] : '';
      select.value = u.scenario === 'none' ? 'none' : pkg === 'tamo-update-bad.bin' ? 'bad' : 'signed';
    }).catch(function () {});
    select.addEventListener('change', function () {
      const query = OFFERS[select.value] + (select.value === 'none' ? '' : RELEASE);
      window.fetch('/e2e/control?' + query).catch(function () {});
    });
  }

  // -- start --------------------------------------------------------------------
  const current = route();
  renderChatList(current);
  renderView(current);
  setupNotifications();
  setupServicePanel();
  if (shell.available()) {
    setupUpdates();
  } else {
    document.getElementById('shell-banner').hidden = false;
    document.querySelectorAll('#update-panel button, #notify-panel button').forEach(function (b) {
      b.disabled = true;
    });
  }

  // The activity log of the service: each load of the app and whether it is
  // on screen.
  shell.report({
    name: 'page',
    event: 'load',
    loadId: loadId,
    href: window.location.href,
    view: current.view,
    id: current.id,
    shell: shell.available(),
    visibility: document.visibilityState,
  });
  document.addEventListener('visibilitychange', function () {
    shell.report({ name: 'page', event: 'visibility', loadId: loadId, state: document.visibilityState });
  });
})();
