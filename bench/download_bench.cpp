// Downloads one package the way the install command does on gtk (libcurl
// client, huge-page advice for the package buffer, one progress event per
// piece, serialised to its JSON payload) and prints
// what it received. The benchmark script compares it with curl on the same
// address.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gtk/gtk_http_curl.hpp"
#include "platform/gtk/gtk_memory_advice.hpp"
#include "update/download.hpp"
#include "update/page_json.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tamo-download-bench URL [CA_FILE]\n");
        return 2;
    }
    const std::string ca = argc > 2 ? argv[2] : "";
    auto url = tamo::Url::parse(argv[1]);
    if (!url) {
        std::fprintf(stderr, "%s\n", url.error().message.c_str());
        return 2;
    }
    tamo::update::AvailableUpdate update;
    update.download_url = *url;

    std::uint64_t downloaded = 0;
    std::size_t events = 0;
    std::size_t payload_bytes = 0;  // what would cross the event bridge
    auto emit = [&](const tamo::update::UpdateProgress& progress) {
        payload_bytes += tamo::update::to_json(progress).size();
        ++events;
    };
    auto package = tamo::update::download_update(
        update, tamo::platform::gtk::curl_client_factory(ca),
        [&](std::size_t length, std::optional<std::uint64_t> total) {
            downloaded += length;
            emit(tamo::update::UpdateProgress::progress(length, downloaded, total));
        },
        [&] { emit(tamo::update::UpdateProgress::finished()); }, tamo::platform::gtk::advise_huge_pages);
    if (!package) {
        std::fprintf(stderr, "%s\n", package.error().message.c_str());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("bytes %zu events %zu payload_bytes %zu peak_rss_kib %ld\n", package->size(), events,
                payload_bytes, usage.ru_maxrss);
    return 0;
}
