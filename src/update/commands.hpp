#pragma once
// The page's two update commands, as plain functions: each runs to its end on
// the calling (task) thread and answers through `Reply`. Progress goes to an
// event sink under "tamo-update-progress".
#include <functional>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "base/result.hpp"
#include "update/check.hpp"
#include "update/download.hpp"
#include "update/http_client.hpp"
#include "update/install_env.hpp"
#include "update/settings.hpp"
#include "update/updater.hpp"

namespace tamo::update {

inline constexpr char kNoLongerAvailable[] = "Обновление больше не доступно";

// The answer: compact JSON text on success, the error text on failure.
using Reply = std::function<void(Result<std::string>)>;
// One page event: its name and its JSON payload. Its failures are ignored.
using EventSink = std::function<void(std::string_view name, const std::string& payload)>;

// Everything a command run reads; nothing is kept between runs.
struct UpdateContext {
    UpdaterSettings settings;
    PackageInfo package;
    Target target;
    ProcessInfo process;
    HttpClientFactory http;
    BufferAdvice advise_package_buffer;  // optional, see download.hpp
};

// Answers the `UpdateInfo` JSON, "null", or the failing step's error text.
void check_native_update(const UpdateContext& context, const Reply& reply);

// Checks, downloads (with progress events), verifies and installs. A
// successful install ends the process; with a stand-in exit it answers "null".
void install_native_update(const UpdateContext& context, InstallEnvironment& env, const Reply& reply,
                           const EventSink& events);

struct FetchedUpdate {
    AvailableUpdate update;
    Bytes package;
};

// The install command up to and including the signature check: fails with
// kNoLongerAvailable when no newer release is offered.
Result<FetchedUpdate> fetch_verified_update(const UpdateContext& context, const EventSink& events);

}  // namespace tamo::update
