#include "platform/gtk/gtk_menu_words.hpp"

#include <utility>

namespace tamo::platform::gtk {
namespace {

// The engine's English label, then GTK's message for the same word (the
// text-field menu's words first: those are what the user sees on right-
// clicking any GTK field) and our own word.
constexpr std::pair<std::string_view, MenuWord> kWords[] = {
    {"Cu_t", {"", "Cu_t", "В_ырезать"}},
    {"_Copy", {"", "_Copy", "_Копировать"}},
    {"_Paste", {"", "_Paste", "Вст_авить"}},
    {"_Delete", {"", "_Delete", "_Удалить"}},
    {"Select _All", {"", "Select _All", "Выделить вс_ё"}},
    {"Insert _Emoji", {"", "Insert _Emoji", "Вставить _эмодзи"}},
    {"_Back", {"Stock label, navigation", "_Back", "На_зад"}},
    {"_Forward", {"Stock label, navigation", "_Forward", "_Вперёд"}},
    {"_Stop", {"Stock label", "_Stop", "_Остановить"}},
    {"_Bold", {"Stock label", "_Bold", "Полу_жирный"}},
    {"_Italic", {"Stock label", "_Italic", "_Курсив"}},
    {"_Underline", {"Stock label", "_Underline", "По_дчёркнутый"}},
    {"_Play", {"Stock label, media", "_Play", "_Воспроизвести"}},
    {"_Pause", {"Stock label, media", "P_ause", "_Приостановить"}},
    {"Switch Video to _Fullscreen", {"Stock label", "_Fullscreen", "_Во весь экран"}},
    {"_Outline", {"", "", "_Контур"}},
    {"Paste As Plain _Text", {"", "", "Вставить как _обычный текст"}},
    {"Copy Link with Highlight", {"", "", "Копировать ссылку на выделенный текст"}},
    {"Copy Image _Address", {"", "", "Копировать _адрес изображения"}},
    {"Cop_y Video Link Location", {"", "", "Копировать _ссылку на видео"}},
    {"Cop_y Audio Link Location", {"", "", "Копировать ссылку на _аудио"}},
    {"Download _Video", {"", "", "_Загрузить видео"}},
    {"Download _Audio", {"", "", "Загрузить _аудио"}},
    {"_Mute", {"", "", "_Выключить звук"}},
    {"_Toggle Media Controls", {"", "", "Элементы _управления"}},
    {"_Show Media Controls", {"", "", "Показать элементы _управления"}},
    {"_Hide Media Controls", {"", "", "Скрыть элементы _управления"}},
    {"Toggle Media _Loop Playback", {"", "", "_Повторять"}},
};

}  // namespace

const MenuWord* menu_word_for(std::string_view engine_label) {
    for (const auto& [label, word] : kWords) {
        if (label == engine_label) return &word;
    }
    return nullptr;
}

std::string_view menu_label(const MenuWord& word, std::string_view gtk_translation) {
    // gettext answers with the message itself when it has no translation.
    if (!word.gtk_msgid.empty() && !gtk_translation.empty() && gtk_translation != word.gtk_msgid) {
        return gtk_translation;
    }
    return word.russian;
}

bool desktop_speaks_russian(const std::vector<std::string>& language_names,
                            std::string_view messages_locale) {
    if (messages_locale == "C" || messages_locale == "POSIX") return false;
    if (language_names.empty()) return false;
    const std::string& first = language_names.front();
    const std::string_view language = std::string_view(first).substr(0, first.find_first_of("_.@"));
    return language == "ru";
}

}  // namespace tamo::platform::gtk
