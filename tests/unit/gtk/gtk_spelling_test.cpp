// Which languages the page's text fields are checked in, from the user's
// locale names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/gtk_spelling.hpp"

namespace tamo::platform::gtk {
namespace {

using Names = std::vector<std::string>;

TEST(SpellingLanguages, TheUsersLanguageThenEnglish) {
    const struct {
        Names locale_names;
        Names languages;
    } cases[] = {
        {{"ru_RU.UTF-8", "ru_RU", "ru.UTF-8", "ru", "C"}, {"ru_RU", "ru", "en_US"}},
        {{"uk_UA.UTF-8@euro", "uk_UA", "uk", "C"}, {"uk_UA", "uk", "en_US"}},
        {{"en_US.UTF-8", "en_US", "en", "C"}, {"en_US", "en"}},
        {{"en_GB.UTF-8", "en_GB", "en", "C"}, {"en_GB", "en", "en_US"}},
        {{"de", "C"}, {"de", "en_US"}},
        // No language of the user's: English alone.
        {{"C.UTF-8", "C"}, {"en_US"}},
        {{"POSIX"}, {"en_US"}},
        {{}, {"en_US"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spelling_languages(c.locale_names), c.languages)
            << ::testing::PrintToString(c.locale_names);
    }
}

}  // namespace
}  // namespace tamo::platform::gtk
