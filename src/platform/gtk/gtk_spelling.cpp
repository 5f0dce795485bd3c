#include "platform/gtk/gtk_spelling.hpp"

#include <algorithm>

namespace tamo::platform::gtk {
namespace {

// "ru_RU.UTF-8@latin" -> "ru_RU"
std::string bare(const std::string& name) {
    return name.substr(0, name.find_first_of(".@"));
}

void add_once(std::vector<std::string>& list, const std::string& item) {
    if (!item.empty() && std::ranges::find(list, item) == list.end()) list.push_back(item);
}

}  // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names) {
    std::vector<std::string> out;
    for (const auto& name : locale_names) {
        const std::string locale = bare(name);
        if (locale.empty() || locale == "C" || locale == "POSIX") continue;
        add_once(out, locale);
        add_once(out, locale.substr(0, locale.find('_')));
        break;
    }
    add_once(out, "en_US");
    return out;
}

void enable_spelling(WebKitWebContext* context) {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); name != nullptr && *name != nullptr; ++name) {
        names.emplace_back(*name);
    }
    const auto languages = spelling_languages(names);
    std::vector<const gchar*> list;
    for (const auto& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    // The engine keeps the languages it has a dictionary for.
    webkit_web_context_set_spell_checking_languages(context, list.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace tamo::platform::gtk
