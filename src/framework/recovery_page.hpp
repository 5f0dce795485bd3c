#pragma once
// The shell's own page, shown in place of the engine's error page while the
// window's page cannot be had (recovery_policy.hpp). It is the shell's own
// content: made here, never fetched, with no script at all (its content
// policy forbids any), so it holds no invocation key and can ask the shell
// for nothing. "Try again" is a plain link to the address the window was
// going to, which the window's navigation policy judges like any other.
#include <string>

#include "framework/recovery_policy.hpp"

namespace tamo::fw {

// One page's words.
struct OwnPageText {
    std::string heading{};
    std::string text{};
};

// The own page's words, in the shell's language. Every member has an
// initialiser, so designated initialisers may name only the ones they set.
struct RecoveryTexts {
    std::string lang = "en";  // the document's language
    std::string title{};      // the document's title
    OwnPageText unreachable{};
    OwnPageText tls{};
    OwnPageText server_error{};
    OwnPageText stopped{};      // the page's process kept ending
    OwnPageText hung{};         // the page kept hanging
    OwnPageText replaced{};     // a frame kept replacing the page's document
    OwnPageText engine_lost{};  // the engine could not be made again
    std::string retry{};        // the button
};

// The words for `page`.
const OwnPageText& own_page_words(const RecoveryTexts& texts, OwnPageKind page);

// The document, escaped throughout: `reason` (the small print) and `retry_url`
// come from the engine.
std::string render_own_page(const RecoveryTexts& texts, OwnPageKind page, const std::string& reason,
                            const std::string& retry_url);

// Text made safe for an HTML element's content or a quoted attribute.
std::string escape_html(const std::string& text);

}  // namespace tamo::fw
