/*
 * Turns the answer to whether both processes share a user into the later-start role, or into an
 * error.
 */
#include "deeplink/handover_receiver.hpp"

namespace tamo::deeplink {

Result<InstanceRole> later_start_role(const Result<bool>& same_user) {
    if (!same_user) {
        return fail(
            "cannot tell which user runs the instance that receives hand-overs, so nothing was handed "
            "over: " +
            same_user.error().message);
    }
    // The test above asks whether there is an answer at all; this one reads it.
    if (!*same_user) {
        return fail(
            "the window that receives hand-overs belongs to another user's program; nothing was handed over");
    }
    return InstanceRole::Later;
}

}  // namespace tamo::deeplink
