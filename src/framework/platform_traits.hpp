#pragma once
// What the page scripts need to know about the backend.
#include <string>

namespace tamo::fw {

struct PlatformTraits {
    std::string os_name = "windows";
    std::string path_separator = "\\";
    std::string path_delimiter = ";";
    // The shell's own protocols are reached as "<http scheme>://<scheme>.localhost/"
    // where the web view cannot register a custom scheme (WebView2).
    bool localhost_protocols = true;
    std::string http_scheme = "http";
    // A JS function expression that hands one text to the web view's native
    // message channel.
    std::string message_post_js = "function (message) { window.chrome.webview.postMessage(message); }";
};

}  // namespace tamo::fw
