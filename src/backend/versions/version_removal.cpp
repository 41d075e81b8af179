/*
 * Removes one version in stages, each of which must pass before the next. The name and path must
 * agree, and no installed native build may depend on the version; only then are folders opened
 * from the root downwards and entries deleted relative to those descriptors.
 */
#include "backend/versions/version_removal.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/json_record.hpp"
#include "base/relative_path.hpp"
#include "base/tree_removal.hpp"

namespace varneth::backend::versions {

namespace fs = std::filesystem;

std::optional<std::string> native_build_using(fs::path const& versions_folder, std::span<std::string const> installed,
                                              std::string_view name) {
    for (auto const& build : installed) {
        // A build never blocks its own removal, and names without the prefix are passed over
        // without reading a record.
        if (build == name || !build.starts_with("native-")) {
            continue;
        }
        if (base::read_text_member(versions_folder / build / "native-mods.json", "base") == name) {
            return build;
        }
    }
    return std::nullopt;
}

Result<void> remove_installed_version_tree(mod_package::RunRoot const& root, fs::path const& version_folder,
                                           std::span<std::string const> installed, std::string_view name) {
    // The folder must be exactly one entry of the versions folder under the handle:
    // anything else would let a name lead the removal elsewhere.
    auto relative = version_folder.lexically_relative(root.path());
    // With root "/d", the folder "/d/versions/v1" becomes "versions/v1" and passes only for the
    // name "v1". The comparison is on text alone and does not look at the disk.
    bool one_entry = base::is_single_folder_name(name) && relative == fs::path("versions") / std::string(name);
    if (!one_entry) {
        return fail("Could not remove {}: it is not a version folder of {}", version_folder.string(),
                    root.path().string());
    }
    auto versions_folder = root.path() / "versions";
    if (auto build = native_build_using(versions_folder, installed, name)) {
        return fail("This version supplies resources to native build {}. Remove that build first.", *build);
    }
    auto data = mod_package::open_dir_handle(root.path());
    if (!data) {
        return fail("Could not remove {}: {} could not be opened without following links", version_folder.string(),
                    root.path().string());
    }
    base::UniqueFd versions = base::open_folder_no_follow(data->get(), "versions");
    if (!versions) {
        return fail("Could not remove {}: {}", versions_folder.string(), base::system_error_text(errno));
    }
    std::string entry(name);
    struct stat info;
    // A link is reported as a link, not as a folder, so it skips this block and goes straight to
    // the final removal. So does an entry that no longer exists.
    if (::fstatat(versions.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
        // The marker goes first: from here on no listing counts the version.
        base::UniqueFd folder = base::open_folder_no_follow(versions.get(), entry.c_str());
        if (!folder) {
            return fail("Could not remove {}: {}", version_folder.string(), base::system_error_text(errno));
        }
        // If the marker cannot be deleted, the run ends here with the rest of the version still in
        // place.
        TRY(base::remove_tree_at(folder.get(), ".installed", version_folder / ".installed"));
    }
    return base::remove_tree_at(versions.get(), entry, version_folder);
}

}  // namespace varneth::backend::versions
