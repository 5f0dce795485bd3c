#pragma once
// The registry interface on the real Windows registry.
#include <windows.h>

#include "registry/registry.hpp"

namespace tamo::platform::win32 {

// The predefined key a hive stands for.
HKEY hive_root(registry::Hive hive);

class Win32Registry final : public registry::Registry {
public:
    Result<std::unique_ptr<registry::Key>> open(registry::Hive hive, std::string_view path,
                                                registry::Access access) override;
    Result<std::unique_ptr<registry::Key>> create(registry::Hive hive, std::string_view path,
                                                  registry::Access access) override;
    Status delete_tree(registry::Hive hive, std::string_view path) override;
};

}  // namespace tamo::platform::win32
