/*
 * Builds a toast as a tree of elements and writes it out as XML. toast_content reduces the options
 * to title, body and sound, build_toast arranges these under a visual part and an optional audio
 * part, and to_xml walks the tree. Values stay unescaped in the tree and are escaped only on
 * writing, so escaping them earlier would show up in the toast.
 */
#include "notify/toast.hpp"

#include <array>

namespace tamo::notify {
namespace {

constexpr std::array<std::string_view, 4> kShortSounds = {"IM", "Mail", "Reminder", "SMS"};

// The bare name is the first of its series, so "Alarm" and "Alarm10" match while "Alarm1" and
// "Alarm11" do not.
bool is_looping_sound(std::string_view s) {
    for (std::string_view base : {"Alarm", "Call"}) {
        if (!s.starts_with(base)) continue;
        const std::string_view n = s.substr(base.size());
        if (n.empty()) return true;
        // Alarm2 .. Alarm10, Call2 .. Call10.
        if (n == "10") return true;
        if (n.size() == 1 && n[0] >= '2' && n[0] <= '9') return true;
    }
    return false;
}

XmlElement text_element(const char* id, std::string text) {
    return XmlElement{"text", {{"id", id}}, std::move(text), {}};
}

// Quotes need escaping only inside attributes, which to_xml delimits with double quotes;
// apostrophes can therefore pass unchanged.
void escape_into(std::string& out, std::string_view s, bool attribute) {
    for (const char c : s) {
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
                if (attribute) {
                    out += "&quot;";
                    break;
                }
                out += c;
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

ToastContent toast_content(const NotificationOptions& options, std::string_view product_name) {
    return ToastContent{options.title.value_or(std::string(product_name)), options.body.value_or(""),
                        options.sound};
}

std::optional<XmlElement> audio_for(const std::optional<std::string>& sound) {
    // An unset optional does not equal "Default", so a missing sound goes on to the silent element
    // below. Returning nothing leaves the sound to the system.
    if (sound == "Default") return std::nullopt;
    if (sound) {
        for (std::string_view s : kShortSounds) {
            if (*sound == s)
                return XmlElement{"audio", {{"src", "ms-winsoundevent:Notification." + *sound}}, "", {}};
        }
        if (is_looping_sound(*sound)) {
            return XmlElement{"audio", {{"src", "ms-winsoundevent:Notification.Looping." + *sound}}, "", {}};
        }
    }
    // Reached with no sound or an unknown name; matching is case-sensitive, so "mail" is silent
    // while "Mail" plays.
    return XmlElement{"audio", {{"silent", "true"}}, "", {}};
}

XmlElement build_toast(const ToastContent& content, unsigned os_major) {
    XmlElement toast{"toast", {{"duration", "short"}}, "", {}};
    XmlElement visual{"visual", {}, "", {}};
    XmlElement binding{"binding", {{"template", os_major <= 6 ? "ToastText04" : "ToastGeneric"}}, "", {}};
    binding.children.push_back(text_element("1", content.title));
    // The second line is kept though empty, so the body stays in the slot with id 3.
    binding.children.push_back(text_element("2", ""));
    binding.children.push_back(text_element("3", content.body));
    visual.children.push_back(std::move(binding));
    toast.children.push_back(std::move(visual));
    // Appended after the visual part, and left out altogether for the default sound.
    if (auto audio = audio_for(content.sound)) toast.children.push_back(std::move(*audio));
    return toast;
}

std::string to_xml(const XmlElement& e) {
    std::string out = "<" + e.name;
    for (const auto& [name, value] : e.attributes) {
        out += " " + name + "=\"";
        escape_into(out, value, true);
        out += "\"";
    }
    // An element without text or children closes itself, as the audio element and the empty second
    // line do.
    if (e.text.empty() && e.children.empty()) return out + "/>";
    out += ">";
    escape_into(out, e.text, false);
    for (const auto& child : e.children) out += to_xml(child);
    return out + "</" + e.name + ">";
}

}  // namespace tamo::notify
