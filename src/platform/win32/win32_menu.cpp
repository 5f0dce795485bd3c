#include "platform/win32/win32_menu.hpp"

#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {

Win32Menus::~Win32Menus() {
    clear();
}

void Win32Menus::clear() {
    for (auto& [id, menu] : menus_) DestroyMenu(menu);
    menus_.clear();
    items_.clear();
}

Status Win32Menus::create_item(const fw::MenuItemSpec& item) {
    // 0xFFFF and above are not valid menu command ids.
    if (next_command_ >= 0xF000) return fail("too many menu items");
    items_.emplace(item.id, Item{item, next_command_++});
    return {};
}

Status Win32Menus::set_checked(const std::string& item_id, bool checked) {
    Item& item = items_.at(item_id);
    item.definition.checked = checked;
    for (auto& [id, menu] : menus_) {
        CheckMenuItem(menu, item.command,
                      static_cast<UINT>(MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED)));
    }
    return {};
}

Status Win32Menus::create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return std::unexpected(last_os_error());
    for (const auto& id : item_ids) {
        const Item& item = items_.at(id);
        std::wstring text = widen(item.definition.text);
        if (!item.definition.accelerator.empty()) text += L"\t" + widen(item.definition.accelerator);
        auto flags = static_cast<UINT>(MF_STRING);
        if (!item.definition.enabled) flags |= static_cast<UINT>(MF_GRAYED);
        if (item.definition.check && item.definition.checked) flags |= static_cast<UINT>(MF_CHECKED);
        if (!AppendMenuW(menu, flags, item.command, text.c_str())) {
            const Error error = last_os_error();
            DestroyMenu(menu);
            return std::unexpected(error);
        }
    }
    menus_.emplace(menu_id, menu);
    return {};
}

Result<HMENU> Win32Menus::menu(const std::string& menu_id) const {
    auto it = menus_.find(menu_id);
    if (it == menus_.end()) return fail("no menu " + menu_id);
    return it->second;
}

std::optional<std::string> Win32Menus::item_for_command(UINT command) const {
    for (const auto& [id, item] : items_) {
        if (item.command == command) return id;
    }
    return std::nullopt;
}

}  // namespace tamo::platform::win32
