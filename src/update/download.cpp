#include "update/download.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "update/content_length.hpp"
#include "update/status_reason.hpp"

namespace tamo::update {
namespace {

// Room made up front for an announced body. An announcement is only a claim:
// the first piece of room stays small, and the rest follows the bytes that
// really arrive (next_capacity).
constexpr std::size_t kFirstReserve = std::size_t{16} << 20;

// Room for `needed` bytes. Once a body has outgrown the first reservation,
// an announced total that covers it is believed (one more move, no string
// of doublings for a large package); otherwise the room doubles. Never past
// the limit.
std::size_t next_capacity(std::size_t current, std::size_t needed, std::optional<std::uint64_t> total,
                          std::size_t limit) {
    std::size_t wanted = std::max(needed, current * 2);
    if (total && *total > wanted) wanted = static_cast<std::size_t>(std::min<std::uint64_t>(*total, limit));
    return std::min(wanted, limit);
}

}  // namespace

std::string package_too_large_text(std::size_t limit) {
    return "the update package is larger than " + std::to_string(limit) + " bytes";
}

Result<Bytes> download_update(const AvailableUpdate& update, const HttpClientFactory& http,
                              const PieceReport& on_piece, const DoneReport& on_done,
                              const BufferAdvice& advise, std::size_t max_bytes) {
    auto client = http(update.client);
    if (!client) return std::unexpected(client.error());

    const std::string url = update.download_url.href();
    std::optional<int> status;
    std::optional<std::uint64_t> total;
    Bytes package;
    bool out_of_memory = false;
    bool too_large = false;

    auto make_room = [&](std::size_t capacity) {
        try {
            package.reserve(capacity);
        } catch (const std::exception&) {
            return false;
        }
        if (advise && package.capacity() > 0) advise(package.data(), package.capacity());
        return true;
    };

    auto sent = (*client)->get(
        HttpRequest{url, request_headers(update.headers, "application/octet-stream")},
        [&](const HttpResponseHead& head) {
            status = head.status;
            if (head.status < 200 || head.status > 299) return false;
            if (auto length = head.header("Content-Length")) total = parse_content_length(*length);
            // Only a head start; a failure here leaves the growth to the pieces.
            if (total)
                (void)make_room(static_cast<std::size_t>(std::min<std::uint64_t>(*total, kFirstReserve)));
            return true;
        },
        [&](std::span<const std::uint8_t> piece) {
            on_piece(piece.size(), total);
            if (piece.size() > max_bytes - package.size()) {
                too_large = true;
                return false;
            }
            const std::size_t needed = package.size() + piece.size();
            if (needed > package.capacity() &&
                !make_room(next_capacity(package.capacity(), needed, total, max_bytes))) {
                out_of_memory = true;
                return false;
            }
            package.insert(package.end(), piece.begin(), piece.end());
            return true;
        });
    if (!sent) return std::unexpected(sent.error());
    if (too_large) return fail(package_too_large_text(max_bytes));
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
