#pragma once
// Every name the page and the shell agree on: global objects, header names,
// the IPC address and the internal commands. The page scripts receive these
// values through their templates, so this header is the one place to change
// them.
#include <string>
#include <string_view>

namespace tamo::fw::names {

// Page-side globals.
inline constexpr std::string_view kBridgeGlobal = "__TAMO_BRIDGE__";  // invoke, callbacks, transport
inline constexpr std::string_view kApiGlobal = "__TAMO__";            // the page API object
inline constexpr std::string_view kShellFlag = "__TAMO_SHELL__";      // read-only `true`
inline constexpr std::string_view kMessageChannel = "ipc";            // frozen {postMessage}
// A page object that offers this method is sent as the method's result.
inline constexpr std::string_view kSerializeHook = "__TAMO_TO_IPC__";
inline constexpr std::string_view kDragRegionAttribute = "data-tamo-drag-region";

// The shell's own protocols. A web view that cannot register a custom scheme
// reaches them as "<http scheme>://<scheme>.localhost/...".
inline constexpr std::string_view kIpcScheme = "tamoipc";
inline constexpr std::string_view kAssetScheme = "tamoasset";  // pages of the local origin

// HTTP form of an invocation.
inline constexpr std::string_view kCallbackHeader = "Tamo-Callback";
inline constexpr std::string_view kErrorHeader = "Tamo-Error";
inline constexpr std::string_view kInvokeKeyHeader = "Tamo-Invoke-Key";
// Answer marker: which of the two callbacks the page runs.
inline constexpr std::string_view kResponseHeader = "Tamo-Response";
inline constexpr std::string_view kResponseOk = "ok";
inline constexpr std::string_view kResponseError = "error";

// Message-channel form of an invocation: the key's field, and the option
// that records why the preferred path was not used.
inline constexpr std::string_view kChannelKeyField = "invokeKey";
inline constexpr std::string_view kProtocolBlockedOption = "ipcProtocolBlocked";
// Set when the arguments were raw bytes, sent as an array of byte values.
inline constexpr std::string_view kRawPayloadOption = "rawPayload";

// Built-in services and the internal channel-data command, which the access
// table never needs to list.
inline constexpr std::string_view kEventService = "event";
inline constexpr std::string_view kChannelService = "__TAMO_CHANNEL__";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__TAMO_CHANNEL__|fetch";

// "tamoipc://localhost/" or, in the localhost form, "http://tamoipc.localhost/".
inline std::string protocol_base(std::string_view scheme, bool localhost_form, std::string_view http_scheme) {
    if (localhost_form) return std::string(http_scheme) + "://" + std::string(scheme) + ".localhost/";
    return std::string(scheme) + "://localhost/";
}

}  // namespace tamo::fw::names
