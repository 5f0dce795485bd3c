#pragma once
// Menu items by id and the pop-up menus made of them. An item may sit in
// several menus; its check mark is kept the same in all of them.
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/platform.hpp"

namespace tamo::platform::win32 {

class Win32Menus {
public:
    Win32Menus() = default;
    ~Win32Menus();
    Win32Menus(const Win32Menus&) = delete;
    Win32Menus& operator=(const Win32Menus&) = delete;

    // The platform skeleton has checked ids and items before any of these.
    Status create_item(const fw::MenuItemSpec& item);
    // A check item.
    Status set_checked(const std::string& item_id, bool checked);
    Status create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids);

    // The menu's handle, owned here.
    Result<HMENU> menu(const std::string& menu_id) const;
    // The item a menu command stands for.
    std::optional<std::string> item_for_command(UINT command) const;

    void clear();

private:
    struct Item {
        fw::MenuItemSpec definition;
        UINT command = 0;
    };
    std::map<std::string, Item, std::less<>> items_;
    std::map<std::string, HMENU, std::less<>> menus_;
    UINT next_command_ = 1000;
};

}  // namespace tamo::platform::win32
