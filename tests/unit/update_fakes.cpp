/*
 * Plays back scripted HTTP answers and keeps a temporary file tree in memory, so that the download
 * and install steps run without network or disk. A factory made by FakeHttp hands out clients that
 * copy the routes but share one request log with it, which is how a test reads what was asked
 * after the client is gone. The file side works from plain lists: writes and new folders append to
 * them, list() derives names from them, and remove_folder() erases by path. Scripted errors come
 * back before the step they replace has left a trace in those lists.
 */
#include "update_fakes.hpp"

#include <algorithm>
#include <new>

namespace tamo::update::testing {
namespace {

class FakeClient final : public HttpClient {
public:
    FakeClient(std::map<std::string, FakeResponse> routes, std::shared_ptr<FakeHttp::State> state,
               HttpClientConfig config)
        : routes_(std::move(routes)), state_(std::move(state)), config_(std::move(config)) {}

    Status get(const HttpRequest& request, const HeadFn& on_head, const PieceFn& on_piece) override {
        // Recorded before the outcome is known, so a request that fails in transport is in the log
        // too.
        state_->requests.push_back(RecordedRequest{request.url, request.headers, config_, 0});
        // The reference holds only while the log does not grow: a callback that started another
        // request on the same state could move the records.
        RecordedRequest& record = state_->requests.back();
        FakeResponse response;
        if (auto it = routes_.find(request.url); it != routes_.end()) {
            response = it->second;
        } else {
            response.status = 404;
        }
        if (response.transport_error) return fail(*response.transport_error);
        HttpResponseHead head{response.status, response.headers, request.url};
        // A client that declines the head or a piece ends the call as a success; body_error is
        // reached only after all pieces were taken.
        if (!on_head(head)) return {};
        for (const auto& piece : response.pieces) {
            ++record.pieces_read;
            const auto* data = reinterpret_cast<const std::uint8_t*>(piece.data());
            if (!on_piece({data, piece.size()})) return {};
        }
        if (response.body_error) return fail(*response.body_error);
        return {};
    }

private:
    std::map<std::string, FakeResponse> routes_;
    std::shared_ptr<FakeHttp::State> state_;
    HttpClientConfig config_;
};

}  // namespace

HttpClientFactory FakeHttp::factory() {
    // Captures this, so the FakeHttp must outlive the factory. Routes and the setup error are read
    // when a client is made, not when factory() is called.
    return [this](const HttpClientConfig& config) -> Result<std::unique_ptr<HttpClient>> {
        if (setup_error_) return fail(*setup_error_);
        return std::unique_ptr<HttpClient>(std::make_unique<FakeClient>(routes_, state_, config));
    };
}

Result<std::string> MemoryTempFiles::create_folder(std::string_view prefix) {
    if (create_error) return fail(*create_error);
    // The suffix is the number of folders made so far: r4nd0m0, then r4nd0m1. Removal does not
    // shorten created, so names do not repeat.
    const std::string path = "C:\\Temp\\" + std::string(prefix) + "r4nd0m" + std::to_string(created.size());
    created.push_back(path);
    folders.push_back(path);
    return path;
}

Status MemoryTempFiles::write_stream(const std::string& folder, std::string_view relative,
                                     const ReadPiece& read) {
    if (write_error) return fail(*write_error);
    if (throw_on_write) throw std::bad_alloc();
    Bytes content;
    Bytes buffer(piece_size);
    while (true) {
        auto got = read(buffer);
        if (!got) return std::unexpected(got.error());
        // A read of 0 bytes is the end, so an empty entry still becomes an empty file. A failed
        // read returns earlier and records no file.
        if (*got == 0) break;
        ++reads;
        content.insert(content.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    files.emplace_back(path_of(folder, relative), std::move(content));
    order.push_back(files.back().first);
    return {};
}

Status MemoryTempFiles::make_folder(const std::string& folder, std::string_view relative) {
    folders.push_back(path_of(folder, relative));
    order.push_back(folders.back());
    return {};
}

Result<std::vector<std::string>> MemoryTempFiles::list(const std::string& folder) {
    // Top-level names below `folder`, in the order they were made.
    std::vector<std::string> names;
    // The closing separator keeps a folder ending in r4nd0m1 from listing what belongs to
    // r4nd0m10.
    const std::string prefix = folder + "\\";
    auto add = [&](const std::string& path) {
        if (!path.starts_with(prefix)) return;
        const std::string rest = path.substr(prefix.size());
        const std::string top = rest.substr(0, rest.find('\\'));
        if (!top.empty() && std::find(names.begin(), names.end(), top) == names.end()) names.push_back(top);
    };
    for (const auto& path : order) add(path);
    return names;
}

std::string MemoryTempFiles::path_of(const std::string& folder, std::string_view name) const {
    std::string path = folder + "\\" + std::string(name);
    // Only the part after the folder is changed: docs/a.txt becomes \docs\a.txt.
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(folder.size()), path.end(), '/', '\\');
    return path;
}

void MemoryTempFiles::remove_folder(const std::string& folder) {
    removed.push_back(folder);
    std::erase_if(files, [&](const auto& entry) { return entry.first.starts_with(folder); });
    std::erase_if(folders, [&](const auto& path) { return path.starts_with(folder); });
    std::erase_if(order, [&](const auto& path) { return path.starts_with(folder); });
}

}  // namespace tamo::update::testing
