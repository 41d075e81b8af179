/*
 * Deletes an entry and what lies beneath it, depth first, by names relative to open folder
 * descriptors. `remove_tree_at` unlinks whatever is not a folder; for a folder it takes the names
 * from `folder_names`, calls itself for each, then removes the emptied folder. The first failure
 * ends the whole removal through `TRY`.
 */
#include "base/tree_removal.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace varneth::base {

namespace fs = std::filesystem;

namespace {

// `O_NOFOLLOW` makes the open fail on a link instead of entering its target.
constexpr int k_folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string removal_error(fs::path const& path, int error_number) {
    return fmt::format("Could not remove {}: {}", path.string(), system_error_text(error_number));
}

// The names in an open folder, without "." and "..". Reads through a duplicate so the
// caller's descriptor stays open for the removals that follow.
Result<std::vector<std::string>> folder_names(int folder, fs::path const& path) {
    int copy = ::dup(folder);
    if (copy < 0) {
        return fail(removal_error(path, errno));
    }
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        // Saved first, since `close` may overwrite `errno`.
        int error_number = errno;
        ::close(copy);
        return fail(removal_error(path, error_number));
    }
    std::vector<std::string> names;
    // `readdir` returns null both at the end and on failure; only a cleared `errno` tells them
    // apart.
    errno = 0;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
        errno = 0;
    }
    int error_number = errno;
    ::closedir(listing);
    if (error_number != 0) {
        return fail(removal_error(path, error_number));
    }
    return names;
}

}  // namespace

UniqueFd open_folder_no_follow(int parent, char const* name) {
    return UniqueFd(::openat(parent, name, k_folder_flags));
}

Result<void> remove_tree_at(int parent, std::string const& name, fs::path const& shown) {
    struct stat info;
    // Examines a link itself, so a link to a folder is unlinked below.
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return fail(removal_error(shown, errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT) {
            return fail(removal_error(shown, errno));
        }
        return {};
    }
    UniqueFd folder = open_folder_no_follow(parent, name.c_str());
    if (!folder) {
        return fail(removal_error(shown, errno));
    }
    // The names are gathered before the first deletion, so no listing is in progress while entries
    // disappear.
    for (auto const& child : TRY(folder_names(folder.get(), shown))) {
        TRY(remove_tree_at(folder.get(), child, shown / child));
    }
    folder.reset();
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return fail(removal_error(shown, errno));
    }
    return {};
}

}  // namespace varneth::base
