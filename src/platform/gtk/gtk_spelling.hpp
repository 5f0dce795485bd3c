#pragma once
// Spell checking in the page's text fields, as the runtime of the other
// target does by default: the user's language and English. The engine
// checks with the dictionaries Enchant finds (hunspell's, from the system's
// packages) and leaves out a language it has none for.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace tamo::platform::gtk {

// The languages to check, from the user's locale names in order of
// preference (as g_get_language_names gives them: "ru_RU.UTF-8", "ru_RU",
// "ru", "C"): the first real locale as language_COUNTRY, its language alone
// (a dictionary may exist for either), then English ("en_US"), each once.
// "C" and "POSIX" are no language.
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names);

// Turns spell checking on for every web view of `context`.
void enable_spelling(WebKitWebContext* context);

}  // namespace tamo::platform::gtk
