#pragma once
// Fetching the package into memory, reporting each piece as it arrives.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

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
// Told where the package buffer is once it has been sized for an announced
// body, so that a backend can advise the OS about it (huge pages on Linux:
// faulting in a large package page by page costs more than receiving it).
using BufferAdvice = std::function<void(std::uint8_t* start, std::size_t reserved)>;

// GETs the package address. A status outside 200-299 fails with
// "`Download request failed with status: 404 Not Found`"; transport and read
// failures carry the HTTP client's text. No size limit, no length check.
Result<Bytes> download_update(const AvailableUpdate& update, const HttpClientFactory& http,
                              const PieceReport& on_piece, const DoneReport& on_done,
                              const BufferAdvice& advise = {});

}  // namespace tamo::update
