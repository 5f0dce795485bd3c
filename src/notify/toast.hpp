#pragma once
// The toast document, built element by element. The win32 backend loads its
// compact XML (to_xml) into the system's XML document; tools print the same.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "notify/options.hpp"

namespace tamo::notify {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // in order
    std::string text;                                             // element text, never markup
    std::vector<XmlElement> children;

    friend bool operator==(const XmlElement&, const XmlElement&) = default;
};

struct ToastContent {
    std::string title;
    std::string body;
    std::optional<std::string> sound;
};

// Title falls back to the product name (an empty title stays empty); body to "".
ToastContent toast_content(const NotificationOptions& options, std::string_view product_name);

// `os_major` picks the template: 6 or lower gets the legacy one.
XmlElement build_toast(const ToastContent& content, unsigned os_major);

// The audio element for a sound name, or nothing for "Default".
std::optional<XmlElement> audio_for(const std::optional<std::string>& sound);

// Compact XML: no declaration, no white space between elements; text and
// attribute values escaped so that markup is shown literally.
std::string to_xml(const XmlElement& element);

}  // namespace tamo::notify
