#pragma once
// The words of the shell's own page, shown while the service cannot be
// reached or after its page kept failing (framework/recovery_page.hpp); in
// the shell's language, as the tray's.
#include "framework/recovery_page.hpp"

namespace tamo::app {

inline fw::RecoveryTexts own_page_texts() {
    return {
        .lang = "ru",
        .title = "Tamo",
        .unreachable = {"Нет связи с Tamo",
                        "Не удаётся связаться с сервером. Tamo подключится сам, как только связь появится."},
        .tls =
            {"Небезопасное соединение",
             "Сервер не подтвердил, что он — Tamo, поэтому страница не открыта. Tamo попробует снова сам."},
        .server_error = {"Tamo временно недоступен",
                         "Сервер сейчас не может открыть страницу. Tamo попробует снова сам."},
        .stopped =
            {"Страница Tamo перестала работать",
             "Она несколько раз подряд завершилась с ошибкой. Нажмите «Повторить», чтобы открыть её снова."},
        .hung =
            {"Страница Tamo не отвечает",
             "Она несколько раз подряд переставала отвечать. Нажмите «Повторить», чтобы открыть её снова."},
        .replaced =
            {"Страница Tamo закрылась",
             "Её несколько раз подряд сменила пустая страница. Нажмите «Повторить», чтобы открыть её снова."},
        .engine_lost = {"Tamo не может показать страницу",
                        "Не удалось снова запустить компонент, который показывает страницу. "
                        "Tamo попробует снова сам, или нажмите «Повторить»."},
        .retry = "Повторить",
    };
}

}  // namespace tamo::app
