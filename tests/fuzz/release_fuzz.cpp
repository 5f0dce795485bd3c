// The update endpoint's answer body, and the choice of a package from a
// release that reads.
#include "fuzz_input.hpp"
#include "update/release.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto release = tamo::update::parse_release(tamo::fuzz::text(data, size));
    if (!release || !*release) return 0;
    for (const tamo::update::Target& target : {tamo::update::Target{"windows", "x86_64", "nsis"},
                                               tamo::update::Target{"linux", "x86_64", std::nullopt}}) {
        (void)tamo::update::choose_package(**release, tamo::update::platform_keys(target));
    }
    return 0;
}
