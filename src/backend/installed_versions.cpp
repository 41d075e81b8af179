/*
 * Lists version folders by walking the directory and testing each entry for its marker, then
 * sorting the names. One unexpected system error fails the whole listing, so a caller never takes
 * a partial list for a full one.
 */
#include "backend/installed_versions.hpp"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <memory>

#include "backend/paths.hpp"
#include "backend/version_tags.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace varneth::backend {

std::filesystem::path versions_dir() {
    return launcher_home() / "versions";
}

Result<std::vector<std::string>> try_installed_versions() {
    auto folder = versions_dir();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        // Saved at once, as the lstat below may overwrite errno.
        int error_number = errno;
        struct stat link;
        // A dangling link also gives ENOENT, but lstat sees the link itself, so that case stays a
        // failure.
        if (error_number == ENOENT && ::lstat(folder.c_str(), &link) != 0) {
            return std::vector<std::string>();
        }
        return fail(base::path_error(folder, error_number));
    }
    std::vector<std::string> names;
    while (true) {
        // readdir returns null both at the end and on failure; a cleared errno tells them apart.
        errno = 0;
        auto const* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                return fail(base::path_error(folder, errno));
            }
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == ".." || !base::is_valid_utf8(name)) {
            continue;
        }
        // Any kind of entry counts as the marker: its existence is what matters.
        struct stat marker;
        if (::lstat((folder / name / ".installed").c_str(), &marker) == 0) {
            names.push_back(std::move(name));
        } else if (errno != ENOENT && errno != ENOTDIR) {
            // ENOENT is a folder without a marker, ENOTDIR a plain file among the versions; both
            // are skipped.
            return fail(base::path_error(folder, errno));
        }
    }
    sort_installed_versions(names);
    return names;
}

std::vector<std::string> installed_versions() {
    auto names = try_installed_versions();
    return names ? std::move(*names) : std::vector<std::string>();
}

}  // namespace varneth::backend
