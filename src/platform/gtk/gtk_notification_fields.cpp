#include "platform/gtk/gtk_notification_fields.hpp"

namespace tamo::platform::gtk {
namespace {

// "<base>", "<base>2" .. "<base>10".
bool numbered(std::string_view s, std::string_view base) {
    if (!s.starts_with(base)) return false;
    const std::string_view n = s.substr(base.size());
    return n.empty() || n == "10" || (n.size() == 1 && n[0] >= '2' && n[0] <= '9');
}

SoundHint named(std::string name) {
    return SoundHint{SoundHint::Kind::Named, std::move(name)};
}

}  // namespace

SoundHint sound_hint(const std::optional<std::string>& sound) {
    if (!sound) return {};
    const std::string_view s = *sound;
    if (s == "Default") return SoundHint{SoundHint::Kind::ServerDefault, {}};
    if (s == "IM" || s == "SMS") return named("message-new-instant");
    if (s == "Mail") return named("message-new-email");
    if (s == "Reminder" || numbered(s, "Alarm")) return named("alarm-clock-elapsed");
    if (numbered(s, "Call")) return named("phone-incoming-call");
    return {};
}

std::string notification_body(std::string_view body, bool server_reads_markup) {
    if (!server_reads_markup) return std::string(body);
    std::string out;
    for (const char c : body) {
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
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace tamo::platform::gtk
