#pragma once
// What `check` and `fetch-update` share: the updater settings of the built-in
// configuration with the command line's overrides, and an HTTP client.
#include <string>

#include "args.hpp"
#include "base/result.hpp"
#include "update/commands.hpp"
#include "update/http_client.hpp"

namespace tamo::tool {

// The options both subcommands take.
inline const std::set<std::string> kCheckOptions = {"endpoint", "current-version", "target",
                                                    "arch",     "bundle",          "ca"};

// Builds the context from the configuration and `args`: --endpoint (in the
// order given), --current-version, --target, --arch, --bundle, --ca,
// --allow-downgrades, and `pubkey` when not empty. Settings errors and the
// https start-up rule fail with their texts.
Result<update::UpdateContext> update_context(const Args& args, const std::string& pubkey);

// The HTTP client of this build (libcurl on gtk), trusting `extra_ca_file`
// as well when given, and the backend's advice about the package buffer.
update::HttpClientFactory tool_http_client(const std::string& extra_ca_file);
update::BufferAdvice tool_buffer_advice();

// A file's text without one trailing line break.
Result<std::string> read_text_file(const std::string& path);

}  // namespace tamo::tool
