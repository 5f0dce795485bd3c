/*
 * Sorts command-line words into switches, valued options, positionals and the rest after a bare
 * --, using the caller's two name sets; the first unknown option or missing value ends the parse
 * with an error.
 */
#include "args.hpp"

#include <iostream>

namespace tamo::tool {

// The last value wins when an option is repeated: --out a --out b gives b.
std::optional<std::string> Args::get(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
}

std::vector<std::string> Args::all(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::vector<std::string>{} : it->second;
}

Result<Args> parse_args(const std::vector<std::string>& argv, const std::set<std::string>& valued,
                        const std::set<std::string>& switches) {
    Args out;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--") {
            out.rest.assign(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
            break;
        }
        if (a.size() > 2 && a.starts_with("--")) {
            const std::string name = a.substr(2);
            if (switches.contains(name)) {
                out.flags.insert(name);
            } else if (valued.contains(name)) {
                if (i + 1 >= argv.size()) return fail("option " + a + " needs a value");
                // The next word is the value whatever it looks like, so --out --force stores
                // "--force"; ++i keeps the loop from parsing it again.
                out.options[name].push_back(argv[++i]);
            } else {
                return fail("unknown option " + a);
            }
            continue;
        }
        // Single-dash words such as -v land here too.
        out.positional.push_back(a);
    }
    return out;
}

int usage_error(const std::string& message, const char* usage) {
    std::cerr << "tamo-tool: " << message << "\nusage: " << usage << "\n";
    return 2;
}

}  // namespace tamo::tool
