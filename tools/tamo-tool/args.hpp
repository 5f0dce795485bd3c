#pragma once
// A small option reader for tamo-tool's subcommands: positional arguments,
// "--name value" options (repeatable), "--flag" switches, and "--" ending
// the options.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace tamo::tool {

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> options;  // without "--"
    std::set<std::string> flags;
    std::vector<std::string> rest;  // after "--"

    std::optional<std::string> get(const std::string& name) const;
    std::vector<std::string> all(const std::string& name) const;
    bool has(const std::string& flag) const { return flags.contains(flag); }
};

// `valued` names the options that take a value, `switches` those that do not;
// anything else starting with "--" is an error.
Result<Args> parse_args(const std::vector<std::string>& argv, const std::set<std::string>& valued,
                        const std::set<std::string>& switches = {});

// A failed parse or a bad value: print the usage line on standard error and
// return the exit status 2.
int usage_error(const std::string& message, const char* usage);

}  // namespace tamo::tool
