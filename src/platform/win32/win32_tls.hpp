#pragma once
// Extra trusted certificate authorities for one HTTP client (development
// builds and tamo-tool only; a product build has none). The system's store
// is never changed: the client lets WinHTTP accept an unknown root, and then
// accepts the connection only when the server's chain ends at one of these.
#include <memory>
#include <string>

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include "base/result.hpp"

namespace tamo::platform::win32 {

class ExtraRoots {
public:
    ExtraRoots() = default;
    ~ExtraRoots();
    ExtraRoots(ExtraRoots&& other) noexcept;
    ExtraRoots& operator=(ExtraRoots&& other) noexcept;
    ExtraRoots(const ExtraRoots&) = delete;
    ExtraRoots& operator=(const ExtraRoots&) = delete;

    // The certificates of a PEM file (one or more CERTIFICATE blocks).
    static Result<ExtraRoots> load(const std::string& pem_file);

    bool empty() const { return store_ == nullptr; }

    // For a request sent with SECURITY_FLAG_IGNORE_UNKNOWN_CA: the server's
    // chain either ends at a root the system trusts, or at one of these,
    // and (when `host` is not empty) names `host`.
    Status verify(HINTERNET request, const std::wstring& host) const;

private:
    HCERTSTORE store_ = nullptr;
};

}  // namespace tamo::platform::win32
