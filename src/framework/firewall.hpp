#pragma once
// The exception firewall is the base layer's (base/firewall.hpp), where the
// OS services' targets reach it too; the framework and the backends call it
// by its framework name.
#include "base/firewall.hpp"

namespace tamo::fw {

using tamo::firewall;
using tamo::report_callback_failure;

}  // namespace tamo::fw
