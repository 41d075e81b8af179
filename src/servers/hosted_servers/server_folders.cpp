/*
 * Copies folder trees, replaces symbolic links and tells what a path itself is, without looking
 * through a link met on the way. Failures come back as a Result whose text can be shown. A copy
 * stops at its first failure and keeps what it has already written, so the caller has to clear the
 * remainder, which remove_leftover_folder can do.
 */
#include "servers/hosted_servers/server_folders.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "base/file_copy.hpp"
#include "base/files.hpp"
#include "base/tree_removal.hpp"

namespace varneth::hosted_servers {

namespace fs = std::filesystem;

Result<void> copy_tree(fs::path const& from, fs::path const& to) {
    TRY(base::create_folders(to));
    std::error_code error;
    fs::directory_iterator entries(from, error);
    if (error) {
        return fail("{}: {}", from.string(), error.message());
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        auto const& entry = *entries;
        // symlink_status describes the link itself, so a link to a folder matches neither branch
        // below; a status that follows links would recurse into it.
        auto status = entry.symlink_status(error);
        if (error) {
            return fail("{}: {}", entry.path().string(), error.message());
        }
        auto destination = to / entry.path().filename();
        if (fs::is_directory(status)) {
            TRY(copy_tree(entry.path(), destination));
        } else if (fs::is_regular_file(status)) {
            if (auto copied = base::copy_file_replacing(entry.path(), destination); !copied) {
                return fail(std::move(copied.error().text));
            }
        }
    }
    // A failed increment also turns the iterator into the end iterator, so only this check tells a
    // broken listing from a finished one.
    if (error) {
        return fail("{}: {}", from.string(), error.message());
    }
    return {};
}

Result<void> switch_symlink(fs::path const& link, fs::path const& target) {
    auto staging = link;
    // Staging stays in the link's own folder, as rename can't cross file systems: `current` gives
    // `current.switching`.
    staging.replace_extension("switching");
    ::unlink(staging.c_str());
    if (::symlink(target.c_str(), staging.c_str()) != 0) {
        return fail(base::system_error_text(errno));
    }
    if (::rename(staging.c_str(), link.c_str()) != 0) {
        // Kept first, because unlink may overwrite errno.
        int error_number = errno;
        ::unlink(staging.c_str());
        return fail(base::system_error_text(error_number));
    }
    return {};
}

bool is_symlink_path(fs::path const& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool is_dir_no_follow(fs::path const& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string remove_leftover_folder(fs::path const& folder, std::string error) {
    // The caller's failure is what the user needs to read; a leftover that will not go is
    // cleared by the next set-up's own removal.
    best_effort(base::remove_tree_at(AT_FDCWD, folder.string(), folder));
    return error;
}

}  // namespace varneth::hosted_servers
