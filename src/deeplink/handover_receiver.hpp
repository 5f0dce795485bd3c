#pragma once
// Whether a later start may hand its command line to the window it found.
// The window's name is known to every program in the logon session, so any
// of them (another user's program started in this session among them) can
// create it first and wait for the deep links, invitation addresses
// included, that our starts would send it. A later start therefore hands
// over only to a process that runs as its own user.
//
// A receiver that is not ours, or whose user cannot be told, ends the start
// with an error rather than a start of its own: running on would make a
// second instance beside the one the user has (or leave the address with
// nobody), and the user learns nothing of the squatter. The error names what
// was found, so the person reading it knows why nothing opened.
#include "base/result.hpp"
#include "deeplink/single_instance.hpp"

namespace tamo::deeplink {

// `same_user`: whether the receiver's process runs as this start's user, or
// why that could not be told. Later when it does, an error otherwise.
Result<InstanceRole> later_start_role(const Result<bool>& same_user);

}  // namespace tamo::deeplink
