/*
 * Builds the shell's own page as one self-contained HTML string, without keeping any state. The
 * page's kind selects the heading and text, and each inserted text passes through escape_html;
 * only the fixed markup and stylesheet go in as they are. The word lookup also serves the case
 * where no engine is left to show HTML.
 */
#include "framework/recovery_page.hpp"

namespace tamo::fw {

// Returns a reference into `texts`, which must outlive its use. Unreachable shares the final
// return with any value outside the enumeration.
const OwnPageText& own_page_words(const RecoveryTexts& texts, OwnPageKind page) {
    switch (page) {
        case OwnPageKind::Tls:
            return texts.tls;
        case OwnPageKind::ServerError:
            return texts.server_error;
        case OwnPageKind::Stopped:
            return texts.stopped;
        case OwnPageKind::Hung:
            return texts.hung;
        case OwnPageKind::Replaced:
            return texts.replaced;
        case OwnPageKind::EngineLost:
            return texts.engine_lost;
        case OwnPageKind::Unreachable:
            break;
    }
    return texts.unreachable;
}

namespace {

// Light and dark follow the system, as the service's page does. "Try again"
// sits in the very middle of the window, the words above it and the reason
// below, so it is where the eye (and the pointer) goes first.
constexpr const char kStyle[] =
    ":root{color-scheme:light dark;font-family:system-ui,sans-serif}"
    "body{margin:0;height:100vh;display:grid;grid-template-rows:1fr auto 1fr;justify-items:center;"
    "text-align:center}"
    "header{align-self:end;max-width:28em;padding:0 2em 1.2em}"
    "footer{align-self:start;max-width:28em;padding:1.6em 2em 0}"
    "h1{font-size:1.3em;font-weight:600;margin:0 0 .6em}"
    "p{margin:0;line-height:1.4}"
    "a.retry{display:inline-block;padding:.55em 1.6em;border-radius:6px;background:#2f6fde;color:#fff;"
    "text-decoration:none;font-weight:600}"
    "a.retry:focus{outline:2px solid #9ab8f0;outline-offset:2px}"
    "small{display:block;opacity:.6;font-size:.75em;word-break:break-word}";

}  // namespace

// Works in a single pass, so the ampersands it inserts are not escaped again; "a&b" grows from 3
// to 7 bytes. Calling it on text already escaped would escape it twice, so callers pass raw text.
std::string escape_html(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            // Bytes of multi-byte UTF-8 characters are all above the ASCII range, so they pass
            // through whole.
            default:
                out += c;
        }
    }
    return out;
}

std::string render_own_page(const RecoveryTexts& texts, OwnPageKind page, const std::string& reason,
                            const std::string& retry_url) {
    const OwnPageText& words = own_page_words(texts, page);
    // The content policy allows inline styles and nothing else: the style block works, but an
    // image, font or script added to this page would be blocked.
    std::string html = "<!DOCTYPE html><html lang=\"" + escape_html(texts.lang) +
                       "\"><head><meta charset=\"utf-8\">"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                       "style-src 'unsafe-inline'\">"
                       "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
                       escape_html(texts.title) + "</title><style>" + kStyle +
                       "</style></head><body><header><h1>" + escape_html(words.heading) + "</h1><p>" +
                       escape_html(words.text) + "</p></header><div>";
    // Without an address there is nothing to try again (a window whose
    // first load failed before it had one).
    if (!retry_url.empty()) {
        // The browser undoes the escaping when it reads the attribute, so a query such as a=1&b=2
        // arrives unchanged.
        html += "<a class=\"retry\" id=\"retry\" autofocus href=\"" + escape_html(retry_url) + "\">" +
                escape_html(texts.retry) + "</a>";
    }
    // The middle element is written even without a link; otherwise the footer would move up into
    // the grid's middle row.
    html += "</div><footer>";
    if (!reason.empty()) html += "<small>" + escape_html(reason) + "</small>";
    html += "</footer></body></html>";
    return html;
}

}  // namespace tamo::fw
