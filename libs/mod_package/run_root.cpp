#include "mod_package/run_root.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "base/json_record.hpp"

namespace varneth::mod_package {

namespace fs = std::filesystem;

namespace {

constexpr int k_folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string removal_error(fs::path const& path, int error_number) {
    return fmt::format("Could not remove {}: {}", path.string(), base::system_error_text(error_number));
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
        int error_number = errno;
        ::close(copy);
        return fail(removal_error(path, error_number));
    }
    std::vector<std::string> names;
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

// Removes the entry `name` of the open folder `parent`: a link or file is unlinked, a
// folder is opened without following links, emptied and removed.
Result<void> remove_entry_at(int parent, std::string const& name, fs::path const& path) {
    struct stat info;
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return fail(removal_error(path, errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT) {
            return fail(removal_error(path, errno));
        }
        return {};
    }
    base::UniqueFd folder(::openat(parent, name.c_str(), k_folder_flags));
    if (!folder) {
        return fail(removal_error(path, errno));
    }
    for (auto const& child : TRY(folder_names(folder.get(), path))) {
        TRY(remove_entry_at(folder.get(), child, path / child));
    }
    folder.reset();
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return fail(removal_error(path, errno));
    }
    return {};
}

}  // namespace

Result<RunRoot> open_run_root(fs::path const& folder) {
    base::UniqueFd fd(::open(folder.c_str(), k_folder_flags));
    if (!fd) {
        return fail("Could not access {}: {}", folder.string(), base::system_error_text(errno));
    }
    return RunRoot(std::move(fd), folder);
}

Result<EntryKind> entry_metadata_no_follow(fs::path const& path) {
    struct stat info;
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
    return fail("{} is on a file system or of a kind Varneth doesn't support.", path.string());
}

std::optional<std::string> native_build_using(fs::path const& versions_folder, std::span<std::string const> installed,
                                              std::string_view name) {
    for (auto const& build : installed) {
        if (build == name || !build.starts_with("native-")) {
            continue;
        }
        if (base::read_text_member(versions_folder / build / "native-mods.json", "base") == name) {
            return build;
        }
    }
    return std::nullopt;
}

Result<void> remove_installed_version_tree(RunRoot const& root, fs::path const& version_folder,
                                           std::span<std::string const> installed, std::string_view name) {
    // The folder must be exactly one entry of the versions folder under the handle:
    // anything else would let a name lead the removal elsewhere.
    auto relative = version_folder.lexically_relative(root.path());
    bool one_entry = name != "." && name != ".." && !name.empty() &&
                     name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos &&
                     relative == fs::path("versions") / std::string(name);
    if (!one_entry) {
        return fail("Could not remove {}: it is not a version folder of {}", version_folder.string(),
                    root.path().string());
    }
    auto versions_folder = root.path() / "versions";
    if (auto build = native_build_using(versions_folder, installed, name)) {
        return fail("This version supplies resources to native build {}. Remove that build first.", *build);
    }
    base::UniqueFd versions(::openat(root.fd(), "versions", k_folder_flags));
    if (!versions) {
        return fail(removal_error(versions_folder, errno));
    }
    std::string entry(name);
    struct stat info;
    if (::fstatat(versions.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
        // The marker goes first: from here on no listing counts the version.
        base::UniqueFd folder(::openat(versions.get(), entry.c_str(), k_folder_flags));
        if (!folder) {
            return fail(removal_error(version_folder, errno));
        }
        TRY(remove_entry_at(folder.get(), ".installed", version_folder / ".installed"));
    }
    return remove_entry_at(versions.get(), entry, version_folder);
}

}  // namespace varneth::mod_package
