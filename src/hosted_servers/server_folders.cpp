/*
 * Copies a folder tree entry by entry and repoints a symbolic link in one step, both reporting
 * failures as text.
 */
#include "hosted_servers/server_folders.hpp"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "base/files.hpp"

namespace varneth::hosted_servers {

namespace fs = std::filesystem;

// Links are looked at, not followed, and anything that is neither a folder nor a regular file is
// skipped. A failure midway leaves what was already copied.
Result<void> copy_dir_all(fs::path const& from, fs::path const& to) {
    TRY(base::create_folders(to));
    std::error_code error;
    fs::directory_iterator entries(from, error);
    if (error) {
        return fail("{}: {}", from.string(), error.message());
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        auto const& entry = *entries;
        auto status = entry.symlink_status(error);
        if (error) {
            return fail("{}: {}", entry.path().string(), error.message());
        }
        auto destination = to / entry.path().filename();
        if (fs::is_directory(status)) {
            TRY(copy_dir_all(entry.path(), destination));
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(entry.path(), destination, fs::copy_options::overwrite_existing, error);
            if (error) {
                return fail("{}: {}", destination.string(), error.message());
            }
        }
    }
    // A failed increment turns the iterator into the end one, so the loop just stops and the error
    // shows up only here.
    if (error) {
        return fail("{}: {}", from.string(), error.message());
    }
    return {};
}

Result<void> replace_symlink(fs::path const& link, fs::path const& target) {
    auto staging = link;
    // The new link is made beside the old one and renamed over it, so `link` never goes missing in
    // between.
    staging.replace_extension("switching");
    ::unlink(staging.c_str());
    if (::symlink(target.c_str(), staging.c_str()) != 0) {
        return fail(base::system_error_text(errno));
    }
    if (::rename(staging.c_str(), link.c_str()) != 0) {
        // Saved first because unlink may overwrite errno.
        int error_number = errno;
        ::unlink(staging.c_str());
        return fail(base::system_error_text(error_number));
    }
    return {};
}

}  // namespace varneth::hosted_servers
