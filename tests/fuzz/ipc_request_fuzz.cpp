// A request the page sends to the shell's IPC protocol. Input layout: the
// method line, the address line, "name: value" header lines, an empty line,
// then the body.
#include "framework/ipc_http.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = tamo::fuzz::text(data, size);
    tamo::fw::HttpRequest request;
    request.method = tamo::fuzz::first_line(rest);
    request.url = tamo::fuzz::first_line(rest);
    while (!rest.empty()) {
        const std::string_view line = tamo::fuzz::first_line(rest);
        if (line.empty()) break;
        const auto colon = line.find(':');
        std::string_view value =
            colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
        if (value.starts_with(' ')) value.remove_prefix(1);
        request.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    request.body = rest;
    static const std::vector<std::string> origins = {"https://chat.tamoapp.ru"};
    (void)tamo::fw::decode_http_request(request, origins);
    return 0;
}
