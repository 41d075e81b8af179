#include "content/native_imports/copy_build.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "base/files.hpp"
#include "content/native_mods/copy_folders.hpp"
#include "content/native_mods/native_folders.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_imports {

namespace fs = std::filesystem;

namespace {

// What a version folder holds for its own program and native build, never part of the
// game files another version shares.
constexpr std::string_view k_launcher_owned[] = {"Varneth.app",         "native-mods.json", "native-data",
                                                 "varneth-native-mods", "varneth-client",   ".installed"};

Result<void> copy_entry(fs::path const& from, fs::path const& to) {
    std::error_code error;
    auto status = fs::symlink_status(from, error);
    if (error) {
        return fail(error.message());
    }
    // A link is copied as the link it is: following it could pull a file from outside the build into the copy.
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, error);
        if (error) {
            return fail(error.message());
        }
        return {};
    }
    if (fs::is_directory(status)) {
        return copy_folder_tree(from, to);
    }
    return native_mods::clone_or_copy_file(from, to);
}

void remove_quietly(fs::path const& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

}  // namespace

Result<void> copy_folder_tree(fs::path const& source, fs::path const& destination) {
    std::error_code error;
    fs::create_directories(destination, error);
    if (error) {
        return fail("{}: {}", destination.string(), error.message());
    }
    for (auto const& entry : TRY(native_mods::folder_entries(source))) {
        auto copied = copy_entry(entry, destination / entry.filename());
        if (!copied) {
            // A folder's failure names the entry inside it already; each path once.
            if (fs::is_directory(fs::symlink_status(entry, error))) {
                return copied;
            }
            return fail("{}: {}", entry.string(), copied.error());
        }
    }
    return {};
}

Result<void> copy_build_folder(fs::path const& source, fs::path const& destination, bool skip_engine,
                               bool skip_local) {
    for (auto const& entry : TRY(native_mods::folder_entries(source))) {
        auto name = entry.filename().string();
        bool owned = std::ranges::find(k_launcher_owned, name) != std::end(k_launcher_owned) ||
                     (skip_engine && name == "varneth-engine") || (skip_local && name == ".local");
        if (owned) {
            continue;
        }
        if (auto copied = copy_entry(entry, destination / name); !copied) {
            return fail("Could not copy {}: {}", entry.string(), copied.error());
        }
    }
    return {};
}

Result<void> copy_build_into(fs::path const& build, fs::path const& destination) {
    auto name = destination.filename();
    if (name.empty() || name == "." || name == "..") {
        return fail(i18n::tr_with("{path} is not a folder to build into.", {{"path", destination.string()}}));
    }
    // A bare name lands in the current folder; making the destination itself first
    // would leave it "already there" for the copy.
    auto parent = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) {
        return fail("{}: {}", parent.string(), error.message());
    }
    auto staging = parent / fmt::format(".{}.{}.exporting", name.string(), ::getpid());
    if (::mkdir(staging.c_str(), 0777) != 0) {
        return fail("{}: {}", staging.string(), base::system_error_text(errno));
    }
    if (auto copied = copy_folder_tree(build, staging); !copied) {
        remove_quietly(staging);
        return fail(i18n::tr_with("Could not copy the build: {error}", {{"error", copied.error()}}));
    }
    // A link counts as something there: the copy never goes through it.
    if (fs::exists(fs::symlink_status(destination, error))) {
        remove_quietly(staging);
        return fail(i18n::tr_with("{path} already exists. Move it away, or build into another folder.",
                                  {{"path", destination.string()}}));
    }
    // Never onto a folder that appeared meanwhile: rename alone would replace an empty one.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
        int why = errno;
        // A file system without the no-replace move still gets the check above.
        if (why == EINVAL && ::rename(staging.c_str(), destination.c_str()) == 0) {
            return {};
        }
        why = why == EINVAL ? errno : why;
        if (why == EEXIST) {
            remove_quietly(staging);
            return fail(i18n::tr_with("{path} already exists. Move it away, or build into another folder.",
                                      {{"path", destination.string()}}));
        }
        return fail(native_mods::move_build_failure(staging, destination, std::error_code(why, std::generic_category())));
    }
    return {};
}

}  // namespace varneth::native_imports
