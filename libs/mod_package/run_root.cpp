/*
 * Opens a folder as a handle paired with its path, and tells folders from regular files without
 * following a final link. Failures come back as text in the `Result`.
 */
#include "mod_package/run_root.hpp"

#include <errno.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>

#include "base/tree_removal.hpp"

namespace varneth::mod_package {

namespace fs = std::filesystem;

Result<RunRoot> open_run_root(fs::path const& folder) {
    base::UniqueFd fd = base::open_folder_no_follow(AT_FDCWD, folder.c_str());
    if (!fd) {
        return fail("Could not access {}: {}", folder.string(), base::system_error_text(errno));
    }
    return RunRoot(std::move(fd), folder);
}

Result<EntryKind> entry_metadata_no_follow(fs::path const& path) {
    struct stat info;
    // `lstat` describes the link itself; `stat` would describe its target, and the link check
    // below could not fire.
    if (::lstat(path.c_str(), &info) != 0) {
        return fail("Could not access {}: {}", path.string(), base::system_error_text(errno));
    }
    if (S_ISLNK(info.st_mode)) {
        return fail("{} is a link; Varneth doesn't follow links here.", path.string());
    }
    if (S_ISDIR(info.st_mode)) {
        return EntryKind::Folder;
    }
    if (S_ISREG(info.st_mode)) {
        return EntryKind::File;
    }
    // Sockets, pipes and devices end here.
    return fail("{} is on a file system or of a kind Varneth doesn't support.", path.string());
}

}  // namespace varneth::mod_package
