#pragma once
// The setup hook: tray menu, tray, the deep-link listener, and the address
// given at first start.
#include "app/services.hpp"
#include "framework/app.hpp"

namespace tamo::app {

Status setup(Shell& shell, fw::AppHandle& app);

}  // namespace tamo::app
