#pragma once
// Fetching the package into memory, reporting each piece as it arrives.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/base64.hpp"
#include "base/result.hpp"
#include "update/check.hpp"
#include "update/http_client.hpp"

namespace tamo::update {

// Called for each body piece, before it is appended: its length and the
// announced total, if any.
using PieceReport = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;
// Called once after the last piece.
using DoneReport = std::function<void()>;
// Told where the package buffer is each time it has been given more room, so
// that a backend can advise the OS about it (huge pages on Linux:
// faulting in a large package page by page costs more than receiving it).
using BufferAdvice = std::function<void(std::uint8_t* start, std::size_t reserved)>;

// The largest package the shell downloads: 1 GiB, some ten times the size
// of a real one. The body is held in memory until it is installed, and the
// announced length is not checked against what arrives, so without a limit a
// server (or anyone on its path) could send an endless body until memory
// runs out. The limit is on size only: a slow body is not cut off.
inline constexpr std::size_t kMaxPackageBytes = std::size_t{1} << 30;

// "the update package is larger than 1073741824 bytes"
std::string package_too_large_text(std::size_t limit);

// GETs the package address. A status outside 200-299 fails with
// "`Download request failed with status: 404 Not Found`"; transport and read
// failures carry the HTTP client's text. A body that would pass `max_bytes`
// stops there and fails with `package_too_large_text` (its last piece is
// still reported). The announced length is not checked: more or fewer bytes
// than announced are accepted within the limit.
Result<Bytes> download_update(const AvailableUpdate& update, const HttpClientFactory& http,
                              const PieceReport& on_piece, const DoneReport& on_done,
                              const BufferAdvice& advise = {}, std::size_t max_bytes = kMaxPackageBytes);

}  // namespace tamo::update
