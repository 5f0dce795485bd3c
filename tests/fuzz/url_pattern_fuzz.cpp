// The access policy's URL patterns: the first line is the pattern's
// constructor string, the rest an address matched against it.
#include "base/url_pattern.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = tamo::fuzz::text(data, size);
    const std::string_view pattern_text = tamo::fuzz::first_line(rest);
    auto pattern = tamo::UrlPattern::parse(pattern_text);
    if (!pattern) return 0;
    (void)pattern->matches(rest);
    if (auto url = tamo::Url::parse(rest)) (void)pattern->matches(*url);
    return 0;
}
