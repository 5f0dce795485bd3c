#include "update/download.hpp"

#include <algorithm>
#include <new>

#include "update/content_length.hpp"
#include "update/status_reason.hpp"

namespace tamo::update {
namespace {

// Room made up front for an announced body, so that a large package is not
// copied while it grows. Larger announcements grow as they arrive.
constexpr std::uint64_t kMaxReserve = std::uint64_t{2} << 30;

}  // namespace

Result<Bytes> download_update(const AvailableUpdate& update, const HttpClientFactory& http,
                              const PieceReport& on_piece, const DoneReport& on_done,
                              const BufferAdvice& advise) {
    auto client = http(update.client);
    if (!client) return std::unexpected(client.error());

    const std::string url = update.download_url.href();
    std::optional<int> status;
    std::optional<std::uint64_t> total;
    Bytes package;
    bool out_of_memory = false;

    auto sent = (*client)->get(
        HttpRequest{url, request_headers(update.headers, "application/octet-stream")},
        [&](const HttpResponseHead& head) {
            status = head.status;
            if (head.status < 200 || head.status > 299) return false;
            if (auto length = head.header("Content-Length")) total = parse_content_length(*length);
            try {
                if (total) package.reserve(static_cast<std::size_t>(std::min(*total, kMaxReserve)));
            } catch (const std::exception&) {
                // Only a head start; the body still arrives piece by piece.
            }
            if (advise && package.capacity() > 0) advise(package.data(), package.capacity());
            return true;
        },
        [&](std::span<const std::uint8_t> piece) {
            on_piece(piece.size(), total);
            try {
                package.insert(package.end(), piece.begin(), piece.end());
            } catch (const std::bad_alloc&) {
                out_of_memory = true;
                return false;
            }
            return true;
        });
    if (!sent) return std::unexpected(sent.error());
    if (out_of_memory) return fail(http_error_text(HttpErrorKind::Body, url));
    if (!status) return fail(http_error_text(HttpErrorKind::Request, url));
    if (*status < 200 || *status > 299) {
        return fail("`Download request failed with status: " + std::to_string(*status) + " " +
                    std::string(status_reason(*status)) + "`");
    }
    on_done();
    return package;
}

}  // namespace tamo::update
