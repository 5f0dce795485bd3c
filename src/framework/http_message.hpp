#pragma once
// Plain request and response records of the IPC protocol, so the codec stays
// independent of any web view's request objects.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamo::fw {

struct HttpHeader {
    std::string name;
    std::string value;
    friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};
using HttpHeaders = std::vector<HttpHeader>;

// The first header of that name, compared without regard to ASCII case.
std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
    std::string method;
    std::string url;
    HttpHeaders headers;
    std::string body;  // bytes
};

struct HttpResponse {
    int status = 200;
    HttpHeaders headers;
    std::string body;  // bytes
};

}  // namespace tamo::fw
