// The URL parser on any text, alone and against a base. A parsed URL's
// serialisation must parse again to the same serialisation: the shell
// compares and stores addresses by it.
#include "base/url.hpp"
#include "fuzz_input.hpp"

namespace {

void check_round_trip(const tamo::Url& url) {
    const std::string href = url.href();
    auto again = tamo::Url::parse(href);
    if (!again) tamo::fuzz::broken("a serialised URL no longer parses", href);
    if (again->href() != href) tamo::fuzz::broken("a serialised URL parses to another one", href);
    (void)url.origin();
    (void)url.host_api();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = tamo::fuzz::text(data, size);
    static const auto base = tamo::Url::parse("https://chat.tamoapp.ru/c/1?x=1#m");
    if (auto url = tamo::Url::parse(input)) check_round_trip(*url);
    if (auto url = tamo::Url::parse(input, &*base)) check_round_trip(*url);
    return 0;
}
