#include "framework/recovery_page.hpp"

namespace tamo::fw {
namespace {

const OwnPageText& text_for(const RecoveryTexts& texts, OwnPageKind page) {
    switch (page) {
        case OwnPageKind::Tls:
            return texts.tls;
        case OwnPageKind::ServerError:
            return texts.server_error;
        case OwnPageKind::Stopped:
            return texts.stopped;
        case OwnPageKind::Unreachable:
            break;
    }
    return texts.unreachable;
}

// Light and dark follow the system, as the service's page does.
constexpr const char kStyle[] =
    ":root{color-scheme:light dark;font-family:system-ui,sans-serif}"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center}"
    "main{max-width:28em;padding:2em;text-align:center}"
    "h1{font-size:1.3em;font-weight:600;margin:0 0 .6em}"
    "p{margin:0 0 1.4em;line-height:1.4}"
    "a.retry{display:inline-block;padding:.55em 1.6em;border-radius:6px;background:#2f6fde;color:#fff;"
    "text-decoration:none;font-weight:600}"
    "a.retry:focus{outline:2px solid #9ab8f0;outline-offset:2px}"
    "small{display:block;margin-top:2em;opacity:.6;font-size:.75em;word-break:break-word}";

}  // namespace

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
            default:
                out += c;
        }
    }
    return out;
}

std::string render_own_page(const RecoveryTexts& texts, OwnPageKind page, const std::string& reason,
                            const std::string& retry_url) {
    const OwnPageText& words = text_for(texts, page);
    std::string html = "<!DOCTYPE html><html lang=\"" + escape_html(texts.lang) +
                       "\"><head><meta charset=\"utf-8\">"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                       "style-src 'unsafe-inline'\">"
                       "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
                       escape_html(texts.title) + "</title><style>" + kStyle + "</style></head><body><main><h1>" +
                       escape_html(words.heading) + "</h1><p>" + escape_html(words.text) + "</p>";
    // Without an address there is nothing to try again (a window whose
    // first load failed before it had one).
    if (!retry_url.empty()) {
        html += "<a class=\"retry\" id=\"retry\" autofocus href=\"" + escape_html(retry_url) + "\">" +
                escape_html(texts.retry) + "</a>";
    }
    if (!reason.empty()) html += "<small>" + escape_html(reason) + "</small>";
    html += "</main></body></html>";
    return html;
}

}  // namespace tamo::fw
