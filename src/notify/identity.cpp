/*
 * Picks the development identity if the folder path ends exactly, case included, in a listed build
 * folder, otherwise the given identifier.
 */
#include "notify/identity.hpp"

namespace tamo::notify {

Identity choose_identity(std::string_view exe_folder, std::string_view app_identifier) {
    for (const char* folder : kDevelopmentFolders) {
        if (exe_folder.ends_with(folder)) return Identity{kDevelopmentIdentity, true};
    }
    return Identity{std::string(app_identifier), false};
}

}  // namespace tamo::notify
