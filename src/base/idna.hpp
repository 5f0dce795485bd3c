#pragma once
// UTS #46 ToASCII as the URL Standard configures it (CheckHyphens=false,
// CheckBidi=true, CheckJoiners=true, UseSTD3ASCIIRules=false, nontransitional,
// VerifyDnsLength=false). One implementation per backend: libidn2 on gtk,
// the OS on win32. The URL Standard's steps around it (the ASCII fast path,
// DNS lengths, forbidden code points) are portable, in url_host.cpp.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tamo::idna {

// `domain` is UTF-8 (already decoded from percent-encoding). The error text
// says which rule failed; callers show their own message.
Result<std::string> to_ascii(std::string_view domain);

}  // namespace tamo::idna
