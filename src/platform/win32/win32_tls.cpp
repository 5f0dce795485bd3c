/*
 * Checks a server's certificate chain with extra root certificates from a PEM file beside the
 * roots the system trusts. load parses the file into an in-memory store that the object owns;
 * verify takes the server's certificate from a WinHTTP request, has the system build a chain with
 * that store as added material, and looks up an untrusted root in the store by its bytes. Dates,
 * usage and name are left to the system's SSL policy. The request must have got far enough to hold
 * the server's certificate.
 */
#include "platform/win32/win32_tls.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {
namespace {

struct CertCloser {
    void operator()(const CERT_CONTEXT* cert) const noexcept { CertFreeCertificateContext(cert); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertCloser>;

struct ChainCloser {
    void operator()(const CERT_CHAIN_CONTEXT* chain) const noexcept { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainCloser>;

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

// Equal means the whole encoded certificate matches byte for byte. The length test comes first so
// that std::equal cannot read past the end of `b`.
bool same_certificate(const CERT_CONTEXT* a, const CERT_CONTEXT* b) {
    return a->cbCertEncoded == b->cbCertEncoded &&
           std::equal(a->pbCertEncoded, a->pbCertEncoded + a->cbCertEncoded, b->pbCertEncoded);
}

}  // namespace

ExtraRoots::~ExtraRoots() {
    if (store_ != nullptr) CertCloseStore(store_, 0);
}

// The source is left with a null store, so its destructor closes nothing and the store keeps a
// single owner.
ExtraRoots::ExtraRoots(ExtraRoots&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}

ExtraRoots& ExtraRoots::operator=(ExtraRoots&& other) noexcept {
    // Without this test a self-assignment would close the store and then keep the closed handle.
    if (this != &other) {
        if (store_ != nullptr) CertCloseStore(store_, 0);
        store_ = std::exchange(other.store_, nullptr);
    }
    return *this;
}

Result<ExtraRoots> ExtraRoots::load(const std::string& pem_file) {
    std::ifstream in(std::filesystem::path(widen(pem_file)), std::ios::binary);
    if (!in) return fail("cannot read the trusted certificate file " + pem_file);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string pem = buffer.str();

    ExtraRoots roots;
    // The store exists in memory only, so loading installs nothing on the machine. `roots` owns it
    // from here on, and the early returns below close it through the destructor.
    roots.store_ = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
    if (roots.store_ == nullptr) return std::unexpected(last_os_error());

    std::size_t count = 0;
    for (std::size_t begin = pem.find(kBegin); begin != std::string::npos;
         begin = pem.find(kBegin, begin + 1)) {
        const std::size_t end = pem.find(kEnd, begin);
        // A begin marker with no end marker after it stops the scan; certificates added before it
        // are kept.
        if (end == std::string::npos) break;
        // The block includes both markers, which the base64-header format expects. With begin at
        // 10 and the end marker at 1000, its 25 characters make the length 1000 + 25 - 10 = 1015.
        const std::string block = pem.substr(begin, end + kEnd.size() - begin);
        DWORD size = 0;
        // The first call has no buffer and only asks for the size. The second decodes and sets
        // `size` to the bytes written, which is the length the store is given.
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                  nullptr, &size, nullptr, nullptr)) {
            return std::unexpected(last_os_error());
        }
        std::vector<BYTE> der(size);
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                  der.data(), &size, nullptr, nullptr) ||
            !CertAddEncodedCertificateToStore(roots.store_, X509_ASN_ENCODING, der.data(), size,
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
            return std::unexpected(last_os_error());
        }
        // Blocks are counted, not distinct certificates: a repeated one replaces its earlier copy
        // in the store but still adds to the count.
        ++count;
    }
    if (count == 0) return fail("no certificate in " + pem_file);
    return roots;
}

Status ExtraRoots::verify(HINTERNET request, const std::wstring& host) const {
    const CERT_CONTEXT* raw = nullptr;
    DWORD size = sizeof(raw);
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size) || raw == nullptr) {
        return std::unexpected(last_os_error());
    }
    // The option hands out a context that the caller must free; holding it here covers every
    // return below.
    const Certificate server(raw);

    // The chain as the system builds it, with our roots offered beside the
    // certificates the server sent.
    char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
    char* usages[] = {server_auth};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof(para);
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    const CERT_CHAIN_CONTEXT* raw_chain = nullptr;
    // Passing store_ only offers certificates for building the chain and gives them no trust,
    // which is why an untrusted root is compared with the store below.
    if (!CertGetCertificateChain(nullptr, server.get(), nullptr, store_, &para, 0, nullptr, &raw_chain)) {
        return std::unexpected(last_os_error());
    }
    const Chain chain(raw_chain);
    if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) return fail("empty certificate chain");

    if ((chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_UNTRUSTED_ROOT) != 0) {
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        // Elements run from the server's certificate to the root: with server, intermediate and
        // root, cElement is 3 and the root is at index 2. The chain owns this context, so it is
        // not freed here.
        const CERT_CONTEXT* root = simple->rgpElement[simple->cElement - 1]->pCertContext;
        bool ours = false;
        for (const CERT_CONTEXT* c = CertEnumCertificatesInStore(store_, nullptr); c != nullptr;
             c = CertEnumCertificatesInStore(store_, c)) {
            if (same_certificate(c, root)) {
                ours = true;
                // The enumeration frees the context passed back to it, so only leaving the loop
                // early requires freeing the current one by hand.
                CertFreeCertificateContext(c);
                break;
            }
        }
        if (!ours) return fail("the server's certificate chain ends at an unknown root");
    }

    // Everything else as the system checks a server: dates, usage, name.
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA extra{};
    extra.cbSize = sizeof(extra);
    extra.dwAuthType = AUTHTYPE_SERVER;
    extra.fdwChecks =
        SECURITY_FLAG_IGNORE_UNKNOWN_CA | (host.empty() ? SECURITY_FLAG_IGNORE_CERT_CN_INVALID : 0);
    // pwszServerName wants a mutable string, hence the copy, which must live until the policy call
    // returns.
    std::wstring name = host;
    extra.pwszServerName = name.empty() ? nullptr : name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof(policy);
    policy.pvExtraPolicyPara = &extra;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof(status);
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
        return std::unexpected(last_os_error());
    }
    // A true return above only says the check could be carried out; its verdict is in dwError.
    if (status.dwError != 0) return std::unexpected(os_error(status.dwError));
    return {};
}

}  // namespace tamo::platform::win32
