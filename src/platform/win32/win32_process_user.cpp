#include "platform/win32/win32_process_user.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_handles.hpp"

namespace tamo::platform::win32 {

namespace {

std::unexpected<Error> failed(const std::string& what) {
    return fail(what + ": " + last_os_error().message);
}

// The token's TOKEN_USER, in storage aligned for it.
Result<std::vector<std::uint64_t>> token_user(HANDLE process) {
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw_token)) return failed("cannot open the process token");
    const KernelHandle token(raw_token);

    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return failed("cannot read the token's user");
    }
    std::vector<std::uint64_t> buffer((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    if (buffer.empty() ||
        !GetTokenInformation(token.get(), TokenUser, buffer.data(),
                             static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)), &size)) {
        return failed("cannot read the token's user");
    }
    return buffer;
}

PSID sid_of(std::vector<std::uint64_t>& token_user) {
    return reinterpret_cast<TOKEN_USER*>(token_user.data())->User.Sid;
}

}  // namespace

Result<bool> runs_as_current_user(DWORD process_id) {
    if (process_id == 0) return fail("the window has no process");
    // The least access that reads a token: granted for processes of other
    // integrity levels too, where the full query right is not.
    const KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process) return failed("cannot open the process " + std::to_string(process_id));

    auto theirs = token_user(process.get());
    if (!theirs) return std::unexpected(theirs.error());
    // GetCurrentProcess() is a pseudo handle: nothing to close.
    auto ours = token_user(GetCurrentProcess());
    if (!ours) return std::unexpected(ours.error());

    const PSID their_sid = sid_of(*theirs);
    const PSID our_sid = sid_of(*ours);
    if (!IsValidSid(their_sid) || !IsValidSid(our_sid)) return fail("a token carries no valid user");
    return EqualSid(their_sid, our_sid) != FALSE;
}

}  // namespace tamo::platform::win32
