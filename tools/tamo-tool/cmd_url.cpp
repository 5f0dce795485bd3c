/*
 * Parses a URL, optionally against a base, and prints its parts as one line of JSON, or the word
 * "failure" with exit 1.
 */
#include <iostream>

#include <nlohmann/json.hpp>

#include "args.hpp"
#include "base/url.hpp"
#include "commands.hpp"

namespace tamo::tool {

int cmd_url(const Argv& argv) {
    constexpr const char* kUsage = "tamo-tool url INPUT [BASE]";
    auto args = parse_args(argv, {});
    if (!args) return usage_error(args.error().message, kUsage);
    if (args->positional.empty() || args->positional.size() > 2) {
        return usage_error("expected INPUT and an optional BASE", kUsage);
    }

    // Starts as a failure, which both branches below replace.
    Result<Url> url = fail("");
    if (args->positional.size() == 2) {
        auto base = Url::parse(args->positional[1]);
        // A base that does not parse fails the whole call, even when INPUT is absolute and would
        // not need it.
        if (!base) {
            std::cout << "failure\n";
            return 1;
        }
        url = Url::parse(args->positional[0], &*base);
    } else {
        url = Url::parse(args->positional[0]);
    }
    if (!url) {
        std::cout << "failure\n";
        return 1;
    }

    // The ordered type keeps the keys in the order they are set here; the plain json type would
    // sort them by name.
    nlohmann::ordered_json out;
    out["href"] = url->href();
    out["protocol"] = url->protocol();
    out["username"] = url->username;
    out["password"] = url->password;
    out["host"] = url->host_api();
    out["hostname"] = url->hostname();
    out["port"] = url->port_api();
    out["pathname"] = url->pathname();
    out["search"] = url->search();
    out["hash"] = url->hash();
    std::cout << out.dump() << "\n";
    return 0;
}

}  // namespace tamo::tool
