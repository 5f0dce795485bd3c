#pragma once
// Shows one notification. Every failure (no notification server, no known
// identity, notifications switched off) is silent: the page has been
// answered already.
#include "notify/toast.hpp"

namespace tamo::notify {

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void show(const ToastContent& content) = 0;
};

}  // namespace tamo::notify
