// The engine's context-menu labels on a Russian desktop: which get a word,
// which word, and when the desktop counts as Russian.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/gtk_menu_words.hpp"

namespace tamo::platform::gtk {
namespace {

// What GTK's catalogue answers: its translation, or the message itself
// when it has none.
std::string gtk_answer(const MenuWord& word, bool translated, const std::string& translation) {
    return translated ? translation : std::string(word.gtk_msgid);
}

TEST(MenuWords, GtksTranslationWhereItHasOneElseOurOwnWord) {
    const struct {
        const char* engine_label;
        bool gtk_translated;
        std::string gtk_translation;
        std::string shown;
    } cases[] = {
        // GTK's text-field words, as Debian's gtk30 translates them.
        {"Cu_t", true, "В_ырезать", "В_ырезать"},
        {"_Copy", true, "_Копировать", "_Копировать"},
        {"_Paste", true, "Вст_авить", "Вст_авить"},
        {"Select _All", true, "Выделить вс_ё", "Выделить вс_ё"},
        {"_Back", true, "На_зад", "На_зад"},
        {"_Forward", true, "_Вперёд", "_Вперёд"},
        {"_Stop", true, "_Остановить", "_Остановить"},
        // A catalogue without the word (GTK's translation not installed):
        // our own word, never GTK's English.
        {"_Copy", false, "", "_Копировать"},
        {"_Forward", false, "", "_Вперёд"},
        // Words GTK does not have.
        {"Copy Link with Highlight", false, "", "Копировать ссылку на выделенный текст"},
        {"Paste As Plain _Text", false, "", "Вставить как _обычный текст"},
        {"Copy Image _Address", false, "", "Копировать _адрес изображения"},
    };
    for (const auto& c : cases) {
        const MenuWord* word = menu_word_for(c.engine_label);
        ASSERT_NE(word, nullptr) << c.engine_label;
        EXPECT_EQ(menu_label(*word, gtk_answer(*word, c.gtk_translated, c.gtk_translation)), c.shown)
            << c.engine_label;
    }
}

TEST(MenuWords, GtkMessagesNamedForTheEnginesPauseDifferFromItsLabel) {
    // The engine writes "_Pause", GTK's media stock label is "P_ause".
    const MenuWord* pause = menu_word_for("_Pause");
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->gtk_msgid, "P_ause");
    EXPECT_EQ(pause->gtk_context, "Stock label, media");
    EXPECT_EQ(menu_label(*pause, "_Приостановить"), "_Приостановить");
}

TEST(MenuWords, LabelsTheEngineTranslatedOrThatAreNotItsOwnStay) {
    for (const char* label : {"Коп_ировать изображение", "_Обновить", "_Open Link", "Cop_y Image", "Copy",
                              "copy", "_Copy ", "", "квокка"}) {
        EXPECT_EQ(menu_word_for(label), nullptr) << label;
    }
}

TEST(MenuWords, EveryWordHasARussianLabelAndGtkMessagesKeepTheirMnemonic) {
    for (const char* label : {"Cu_t",
                              "_Copy",
                              "_Paste",
                              "_Delete",
                              "Select _All",
                              "Insert _Emoji",
                              "_Back",
                              "_Forward",
                              "_Stop",
                              "_Bold",
                              "_Italic",
                              "_Underline",
                              "_Play",
                              "_Pause",
                              "Switch Video to _Fullscreen",
                              "_Outline",
                              "Paste As Plain _Text",
                              "Copy Link with Highlight",
                              "Copy Image _Address",
                              "Cop_y Video Link Location",
                              "Cop_y Audio Link Location",
                              "Download _Video",
                              "Download _Audio",
                              "_Mute",
                              "_Toggle Media Controls",
                              "_Show Media Controls",
                              "_Hide Media Controls",
                              "Toggle Media _Loop Playback"}) {
        const MenuWord* word = menu_word_for(label);
        ASSERT_NE(word, nullptr) << label;
        EXPECT_FALSE(word->russian.empty()) << label;
        // A GTK context needs a message to go with it.
        EXPECT_TRUE(word->gtk_context.empty() || !word->gtk_msgid.empty()) << label;
        // An engine label with a mnemonic keeps one in Russian.
        if (std::string_view(label).find('_') != std::string_view::npos) {
            EXPECT_NE(word->russian.find('_'), std::string_view::npos) << label;
        }
    }
}

TEST(MenuWords, RussianDesktop) {
    using Names = std::vector<std::string>;
    const struct {
        Names language_names;
        const char* messages_locale;
        bool russian;
    } cases[] = {
        {{"ru_RU.UTF-8", "ru_RU", "ru.UTF-8", "ru", "C"}, "ru_RU.UTF-8", true},
        {{"ru_UA.UTF-8", "ru_UA", "ru", "C"}, "ru_UA.UTF-8", true},
        // LANGUAGE=ru over C.UTF-8: gettext honours it.
        {{"ru", "C"}, "C.UTF-8", true},
        // ... but not over C or POSIX: every menu stays English.
        {{"ru", "C"}, "C", false},
        {{"ru", "C"}, "POSIX", false},
        // Russian second in LANGUAGE: the first language speaks.
        {{"de", "ru", "C"}, "de_DE.UTF-8", false},
        {{"en_US.UTF-8", "en_US", "en", "C"}, "en_US.UTF-8", false},
        {{"C.UTF-8", "C"}, "C.UTF-8", false},
        // Not a prefix match: Rusyn is "rue".
        {{"rue_UA.UTF-8", "rue", "C"}, "rue_UA.UTF-8", false},
        {{}, "ru_RU.UTF-8", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop_speaks_russian(c.language_names, c.messages_locale), c.russian)
            << ::testing::PrintToString(c.language_names) << " " << c.messages_locale;
    }
}

}  // namespace
}  // namespace tamo::platform::gtk
