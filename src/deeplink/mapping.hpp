#pragma once
// Turning an incoming deep link into a page address on the service origin.
#include <optional>

#include "base/origin.hpp"
#include "base/url.hpp"

namespace tamo::deeplink {

inline constexpr std::size_t kMaxIdLength = 128;

// The page address for `incoming`, or nothing when the address is not one of
// the accepted forms:
//   https://<service host>/...      the address itself (no user, password or other port)
//   tamo://stickers/<id>            root + "?sticker=<id>"
//   tamo://chat/<id>                root + "?chat=<id>"
//   tamo://channel/<id>             root with path "/c/<id>"
//   tamo://join/<id>                root with path "/join/<id>"
// An id is 1..128 of [A-Za-z0-9_-], taken from the stored (still
// percent-encoded) path, and must be the only path segment.
std::optional<Url> page_address(const Url& incoming, const ServiceOrigin& service);

}  // namespace tamo::deeplink
