#pragma once
// The shell's access table: what the service origin may invoke from the
// window and web view labelled "main". Nothing else is granted, no grant
// exists for the local origin, and there is no deny list. The framework's
// access policy (framework/access_policy.hpp) decides with it.
#include "base/url_pattern.hpp"
#include "framework/access_policy.hpp"

namespace tamo::app {

// The one event the page may listen to: the update download's progress.
inline constexpr const char kUpdateProgressEvent[] = "tamo-update-progress";

// `service_origin` is the pattern "https://" + service host + "/*".
//
// Besides the three notification commands and the two update commands, the
// service origin may listen and unlisten to the update progress event
// ("tamo-update-progress"), so that it reaches the page; other event names
// are refused like any command ("Command plugin:event|listen not allowed by
// ACL"). Emitting events and
// every other command of the event service stay refused.
fw::AccessTable shell_access_table(const UrlPattern& service_origin);

}  // namespace tamo::app
