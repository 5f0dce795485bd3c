#pragma once
// Words for the engine's context menu on a Russian desktop. WebKitGTK's
// Russian translation (Debian 12, WebKitGTK 2.50) dates from an older
// menu: Cut, Copy, Paste, Select All, Back, Forward, Stop, "Copy Link with
// Highlight" and a dozen more come out in English among Russian items.
// Where GTK itself has the word (its text-field menu, its stock labels)
// the menu takes GTK's translation, so it reads as every other menu of
// the desktop; the rest have words of their own here. A label the engine
// did translate never matches the English below and stays as it is.
// No GTK header: the choice is tested without a display.
#include <string>
#include <string_view>
#include <vector>

namespace tamo::platform::gtk {

struct MenuWord {
    std::string_view gtk_context;  // GTK's message context; empty for none
    std::string_view gtk_msgid;    // GTK's message for the word; empty when GTK has none
    std::string_view russian;      // the word when GTK's catalogue lacks it
};

// The word for a label the engine left in English (as it shows it,
// mnemonic underscore included); nullptr for any other label.
const MenuWord* menu_word_for(std::string_view engine_label);

// The label to show: GTK's translation of the word when it has one (what
// gettext gave for gtk_msgid, passed in), else the word of our own.
std::string_view menu_label(const MenuWord& word, std::string_view gtk_translation);

// Whether the desktop speaks Russian: its first language (as
// g_get_language_names orders them) is Russian, and messages are not in
// the C locale, where gettext ignores LANGUAGE and every menu is English.
bool desktop_speaks_russian(const std::vector<std::string>& language_names, std::string_view messages_locale);

}  // namespace tamo::platform::gtk
