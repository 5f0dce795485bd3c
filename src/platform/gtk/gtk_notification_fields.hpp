#pragma once
// What the page's sound names become on a freedesktop notification server:
// a sound from the freedesktop sound naming scheme, the server's own
// default sound, or silence.
#include <optional>
#include <string>
#include <string_view>

namespace tamo::platform::gtk {

struct SoundHint {
    enum class Kind {
        Silent,         // hint "suppress-sound": true
        ServerDefault,  // no sound hint at all
        Named,          // hint "sound-name": `name`
    };
    Kind kind = Kind::Silent;
    std::string name;

    friend bool operator==(const SoundHint&, const SoundHint&) = default;
};

// "Default" -> the server's default; "IM", "SMS" -> message-new-instant;
// "Mail" -> message-new-email; "Reminder", "Alarm", "Alarm2".."Alarm10" ->
// alarm-clock-elapsed; "Call", "Call2".."Call10" -> phone-incoming-call;
// anything else, or no sound -> silent. Names are case-sensitive.
SoundHint sound_hint(const std::optional<std::string>& sound);

// The body as sent: servers that read markup in bodies ("body-markup")
// get '&', '<' and '>' escaped so the text is shown as written.
std::string notification_body(std::string_view body, bool server_reads_markup);

}  // namespace tamo::platform::gtk
