/*
 * Deletes one installed version's folder and turns each way that can fail into a sentence for the
 * player. The path is checked against the handle's root first, then `remove_guarded` does the
 * deletion and calls back into a check that can still refuse, for instance because a native build
 * uses the version as its base. A refusal from that check passes through with its own text, while
 * a lock or file system error is worded here by its kind.
 */
#include "game/versions/version_removal.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/json_record.hpp"
#include "base/relative_path.hpp"
#include "base/tree_removal.hpp"
#include "mod_package/holder/guarded_removal.hpp"
#include "game/leases/safe_removal.hpp"

namespace varneth::versions {

namespace fs = std::filesystem;

// The order of `installed` decides which build is named when several share the base. A record that
// doesn't yield `name` counts as no use: with native-b holding "not json" and native-a holding
// base v1.0.0, the answer is native-a.
std::optional<std::string> native_build_using(fs::path const& versions_folder, std::span<std::string const> installed,
                                              std::string_view name) {
    for (auto const& build : installed) {
        // Skipping `name` itself keeps a build from blocking its own removal.
        if (build == name || !build.starts_with("native-")) {
            continue;
        }
        if (base::read_text_member(versions_folder / build / "native-mods.json", "base") == name) {
            return build;
        }
    }
    return std::nullopt;
}

Result<void> remove_installed_version_tree(mod_package::holder::RunRoot const& root, fs::path const& version_folder,
                                           std::span<std::string const> installed, std::string_view name) {
    // The folder must be exactly one entry of the versions folder under the handle:
    // anything else would let a name lead the removal elsewhere.
    auto relative = version_folder.lexically_relative(root.path());
    // Both halves are needed. The comparison is on text alone, so the name ".." with the folder
    // versions/.. would match it, and only the name check stops that; a good name under another
    // folder fails the comparison.
    bool one_entry = base::is_single_folder_name(name) && relative == fs::path("versions") / std::string(name);
    if (!one_entry) {
        return fail("Could not remove {}: it is not a version folder of {}", version_folder.string(),
                    root.path().string());
    }
    auto versions_folder = root.path() / "versions";
    struct stat info;
    // `lstat` looks at the entry itself, so a link whose target is gone still counts as there.
    // Errors other than `ENOENT` go on to the guarded removal, which reports them.
    if (::lstat(version_folder.c_str(), &info) != 0 && errno == ENOENT) {
        return {};
    }
    // Asked once the folder's record is held, so no game can start on it meanwhile. A
    // version whose own program registers no leases may still go: the caller has made
    // sure no game runs from it.
    auto version_removal_check = [&](int dir, bool is_folder) -> Result<void> {
        leases::RemovalTarget target{
            .path = version_folder, .allow_older_programs = true, .allow_links_inside = true};
        auto build_using = [&](std::string_view version) {
            return native_build_using(versions_folder, installed, version);
        };
        auto verdict = leases::version_removal_verdict(target, name, build_using, dir, is_folder);
        if (!verdict) {
            return fail(leases::native_cache_error_text(verdict.error()));
        }
        return {};
    };
    auto removed = mod_package::holder::remove_guarded(root, version_folder, version_removal_check);
    if (removed) {
        return {};
    }
    auto const& error = removed.error();
    // Without a record error it was a refusal, already worded for the player.
    if (!error.record) {
        return fail(error.refusal);
    }
    using Kind = mod_package::holder::RecordError::Kind;
    switch (error.record->kind) {
    case Kind::Locked:
        // Two locks can be the busy one. The publication lock points to a build or cleanup, the
        // folder's own record to a running game, and the player has to do something different for
        // each.
        if (error.step == mod_package::holder::GuardedRemovalError::Step::Publication) {
            return fail("A native build or cache cleanup is running. Try again when it finishes.");
        }
        return fail("{} is in use by a running game. Quit it first.", name);
    case Kind::BadPath:
        return fail("Could not remove {}: it is a link or was replaced while it was removed", version_folder.string());
    case Kind::UnsupportedFileSystem:
        return fail("Could not remove {}: its file system is not one Varneth can guard", version_folder.string());
    // Leaves the switch for the general sentence, which adds the system's error text.
    case Kind::Io: break;
    }
    return fail("Could not remove {}: {}", version_folder.string(), base::system_error_text(error.record->error_number));
}

}  // namespace varneth::versions
