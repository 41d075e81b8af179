/*
 * Turns a chosen project into files in a game home plus a record of them, and later updates,
 * switches, takes down or removes them. Content from an outside source is first resolved into a
 * plan with dependencies ahead of what needs them, which install_plan downloads item by item.
 * Content from Varneth's own index goes through install_index_version, which verifies a download
 * before moving it into place. Both routes compare the project's earlier entry in the installed
 * list with the wanted version and save the list once the new file is there. Work on an installed
 * list runs under the home's content hold.
 */
#include "content/mod_browser/installs/installs.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "base/text.hpp"
#include "archives/zip_archive.hpp"
#include "content/shader_packs/shader_api_record.hpp"
#include "mod_package/download_checks/downloaded_file_check.hpp"
#include "mod_package/files/package_layout.hpp"
#include "base/tree_removal.hpp"
#include "game/instances/installed_pack.hpp"
#include "game/instances/removal.hpp"
#include "game/loaders/loader_versions.hpp"
#include "content/mod_index/mod_index.hpp"
#include "content/mod_browser/installs/java_carry.hpp"
#include "mod_package/download_checks/version_file_check.hpp"
#include "mod_package/files/install_lock.hpp"
#include "mod_package/files/package_roots.hpp"
#include "mod_package/index/index_load.hpp"
#include "mod_package/modpack/modpack.hpp"
#include "base/files.hpp"
#include <nlohmann/json.hpp>
#include "services/i18n/i18n.hpp"

namespace varneth::mod_browser::installs {

namespace fs = std::filesystem;

namespace {

// The project asked for is at depth 0 and a new project at depth 5 is refused, so a chain can hold
// five projects: A, B, C, D and E are planned, and one more requirement under E fails the whole
// plan.
constexpr int k_deepest = 5;

// Casts by number, so SourceNumber and SourceId must give each source the same value. Reordering
// one of them would still compile and would record entries under the wrong source.
SourceId entry_source(sources::SourceNumber source) {
    return static_cast<SourceId>(static_cast<int>(source));
}

// Relies on ProjectKind and EntryKind sharing their numbers, as entry_source does for sources. The
// recorded kind later decides how an entry is removed, so a mismatch would do more than show a
// wrong label.
EntryKind entry_kind(ProjectKind kind) {
    return static_cast<EntryKind>(static_cast<int>(kind));
}

// A change of the home's content holds the home against a delete of its instance: a
// deleted instance's folder is never made again by a write into it.
Result<instances::ContentHold> lock(fs::path const& home) {
    // Callers keep the result in a local so that the hold lasts to the end of their work.
    // install_pack and install_java_content call install_plan while they have it, so taking it
    // again within one call chain must keep working.
    return instances::hold_instance_content(home);
}

// lstat looks at the path itself, so a symbolic link to a regular file answers false, as does a
// path that is missing or can't be examined.
bool is_plain_file(fs::path const& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool lists(std::vector<std::string> const& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Removes a file, a "not found" being no failure; the system's text otherwise.
std::optional<std::string> remove_file(fs::path const& path) {
    std::error_code error;
    // This also deletes an empty folder, and for a symbolic link it deletes the link and leaves
    // what it points to.
    fs::remove(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return error.message();
    }
    return std::nullopt;
}

// An installed project is identified by source and project id together; version and file play no
// part. Calling this before adding the new entry is what keeps one entry per project after an
// update.
void forget_pair(std::vector<Entry>& entries, Entry const& entry) {
    std::erase_if(entries, [&](Entry const& one) {
        return one.source == entry.source && one.project == entry.project;
    });
}

// Walks the requirements depth first and appends a project after everything it needs, so the
// project asked for ends up last; update_pack relies on that. A version handed in as `chosen` is
// kept, while dependencies come in without one and have theirs picked here. After a failure the
// plan may be half filled, and the callers drop it.
Result<void> collect_pack_dependencies(ContentSource const& source, SourceProject const& project,
                                       std::optional<SourceVersion> chosen, bool wide, bool dependency, int depth,
                                       std::vector<PlanItem>& plan) {
    // A project that several others require is planned once. If A needs B and C, and both of those
    // need D, the plan reads D, B, C, A.
    if (std::any_of(plan.begin(), plan.end(), [&](PlanItem const& item) { return item.project.id == project.id; })) {
        return {};
    }
    if (depth >= k_deepest) {
        return fail("{}", i18n::tr_with("{pack}'s dependencies go too deep.", {{"pack", project.title}}));
    }
    if (project.note) {
        return fail("{} doesn't run in Varneth: {}", project.title, *project.note);
    }
    // Only an outright refusal stops the plan. A weaker doubt passes here, and plan_pack_install
    // turns it into a note for the user.
    auto fit = sources::version_fit(project.kind, project.game_versions, project.tags);
    if (fit.fit == sources::Fit::Refused) {
        return fail("{} doesn't run in Varneth: {}", project.title, fit.text);
    }
    // The source is asked for its versions only when none was handed in; plan_pack_install has
    // already picked one from a list it holds.
    if (!chosen) {
        chosen = TRY(pick_pack_version(project, TRY(source.versions(project)), wide));
    }
    for (auto const& required : chosen->required) {
        auto needed = source.project(required);
        if (!needed) {
            return fail("{} needs {} on {}, which isn't a pack Varneth loads (a Java mod?).", project.title, required,
                        sources::source_name(source.kind()));
        }
        // The kind check that follows would refuse this case too. It is caught first so that the
        // user reads why, and not just the name of a project that is needed.
        if (project.source == sources::SourceNumber::Modrinth && project.kind == ProjectKind::ResourcePack &&
            needed->kind == ProjectKind::Mod) {
            return fail("{}",
                        i18n::tr("This version requires Java mods that the resource-pack installer cannot install."));
        }
        // These are the two kinds that pack_folder has a folder for, so a dependency of another
        // kind could be planned but never placed.
        if (needed->kind != ProjectKind::ResourcePack && needed->kind != ProjectKind::Shader) {
            return fail("{} needs {}.", project.title, needed->title);
        }
        TRY(collect_pack_dependencies(source, *needed, std::nullopt, wide, true, depth + 1, plan));
    }
    plan.push_back({project, *chosen, dependency});
    return {};
}

// Serves as install_plan's folder lookup for packs. A kind without a folder here fails the install
// at that item, before its download starts.
Result<std::string> pack_folder(ProjectKind kind) {
    switch (kind) {
        case ProjectKind::ResourcePack: return std::string("resourcepacks");
        case ProjectKind::Shader: return std::string("shaderpacks");
        default: return fail("plan keeps folder kinds");
    }
}

// Plans for one Java instance: versions have to match its Minecraft version and, for mods, its
// loader. Unlike the pack plan, a dependency may be of any kind that the instance has a folder
// for.
Result<void> plan_java_step(ContentSource const& source, instances::JavaGame const& game, SourceProject const& project,
                            bool dependency, int depth, std::vector<PlanItem>& plan) {
    if (std::any_of(plan.begin(), plan.end(), [&](PlanItem const& item) { return item.project.id == project.id; })) {
        return {};
    }
    if (depth >= k_deepest) {
        return fail("{}'s dependencies go too deep.", project.title);
    }
    // Called for its failure alone, and the folder name is dropped. A kind this instance can't
    // take, such as a mod without a loader, is refused before the source is asked for versions.
    TRY(java_content_folder(game, project.kind));
    auto versions = TRY(source.versions(project));
    auto chosen = pick_compatible_version(loaders::content_target(game), project.kind, versions);
    if (!chosen) {
        // Nothing fits, so the versions are searched again just for a better explanation: the
        // first blocked one gives its reason in place of the general sentence below.
        for (auto const& version : versions) {
            if (version.blocked) {
                return fail("{} can't be installed from here: {}", project.title, *version.blocked);
            }
        }
        // The loader is named only for a mod, because the other kinds are matched without regard
        // to the instance's loader.
        std::string with;
        if (project.kind == ProjectKind::Mod && game.loader) {
            with = fmt::format(" with {}", loaders::loader_name(game.loader->kind));
        }
        return fail("{} has no version for Minecraft {}{}.", project.title, game.minecraft, with);
    }
    // The project goes in as soon as it is chosen, so that two projects that require
    // each other are planned once each.
    auto at = plan.size();
    plan.push_back({project, *chosen, dependency});
    // Each call appends its projects behind this one. With A at position `at` and the loop adding
    // B and C, the rotation below turns A, B, C into B, C, A and leaves what was planned earlier
    // where it is.
    for (auto const& required : chosen->required) {
        auto needed = source.project(required);
        if (!needed) {
            return fail("{} needs {}: {}", project.title, required, needed.error());
        }
        TRY(plan_java_step(source, game, *needed, true, depth + 1, plan));
    }
    // Dependencies before what needs them.
    std::rotate(plan.begin() + static_cast<std::ptrdiff_t>(at), plan.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                plan.end());
    return {};
}

}  // namespace

// Leaves the choice to sources::pick_version. Blocked versions are looked at only after that found
// nothing, and the first one's reason then explains the refusal.
Result<SourceVersion> pick_pack_version(SourceProject const& project, std::vector<SourceVersion> const& versions,
                                        bool wide) {
    if (auto picked = sources::pick_version(project.kind, versions, wide)) {
        return *picked;
    }
    for (auto const& version : versions) {
        if (version.blocked) {
            return fail("{}", i18n::tr_with("{pack} can't be installed from here: {why}",
                                            {{"pack", project.title}, {"why", *version.blocked}}));
        }
    }
    return fail("{}", i18n::tr_with("{pack} has no version Varneth runs.", {{"pack", project.title}}));
}

// Turns away the kinds that have an install route of their own, then resolves the rest from depth
// 0. The project itself is the last item and the one not marked as a dependency.
Result<std::vector<PlanItem>> plan_pack(ContentSource const& source, SourceProject const& project, bool wide) {
    if (project.kind == ProjectKind::Modpack) {
        return fail("{} is a modpack: it is imported, not installed.", project.title);
    }
    if (project.kind == ProjectKind::Mod || project.kind == ProjectKind::DataPack) {
        return fail("{} is ported, not installed as a file.", project.title);
    }
    std::vector<PlanItem> plan;
    TRY(collect_pack_dependencies(source, project, std::nullopt, wide, false, 0, plan));
    return plan;
}

namespace {

// A download's failure within a chain: the mod whose file failed is named, and what
// the chain installed before it stays installed (each install is recorded as it lands),
// so the downloader's "Nothing was installed." would be untrue. A lone install keeps
// the downloader's sentence as it is.
std::string chain_failure_text(std::vector<PlanItem> const& items, std::string const& label,
                               std::vector<std::string> const& newly_installed, std::string const& error) {
    if (items.size() < 2) {
        return error;
    }
    if (newly_installed.empty()) {
        return fmt::format("{}: {}", label, error);
    }
    // The leading space belongs to the suffix, so what remains ends with the sentence before it.
    // With A installed and B 2 failing, "Timed out. Nothing was installed." becomes "B 2: Timed
    // out. A stays installed." An error without this ending is kept whole.
    constexpr std::string_view k_nothing_installed = " Nothing was installed.";
    std::string_view reason = error;
    if (reason.ends_with(k_nothing_installed)) reason.remove_suffix(k_nothing_installed.size());
    auto kept = newly_installed.size() == 1
                    ? i18n::tr_with("{name} stays installed.", {{"name", newly_installed.front()}})
                    : i18n::tr_with("{names} stay installed.", {{"names", fmt::format("{}", fmt::join(newly_installed, ", "))}});
    return fmt::format("{}: {} {}", label, reason, kept);
}

}  // namespace

// Builds the record for a file that install_plan has placed; `relative` is its path below the
// home. The verdict keeps its default here, whereas install_index_version fills it from its own
// check.
Entry installed_entry(SourceProject const& project, SourceVersion const& version, sources::SourceFile const& file,
                      std::string relative, bool dependency) {
    Entry entry;
    entry.source = entry_source(project.source);
    entry.project = project.id;
    entry.slug = project.slug;
    entry.title = project.title;
    entry.kind = entry_kind(project.kind);
    entry.version = version.id;
    entry.number = version.version_number;
    entry.file = std::move(relative);
    // A file for which no checksum text can be made gets an empty one, so an empty checksum means
    // that none is known.
    entry.checksum = downloads::checksum_text(file).value_or("");
    entry.page = project.page_url;
    entry.dependency = dependency;
    return entry;
}

// Works through the plan in order and saves the list after each item. When an item fails, those
// before it stay on disk and in the list, so a second run finds them current and skips them. The
// result has an entry for each item, skipped ones included.
Result<std::vector<Entry>> install_plan(ContentSource const& source, std::vector<PlanItem> const& items,
                                                 fs::path const& home, FolderOfKind const& folder_of_kind,
                                                 Progress const& progress) {
    // Held through the downloads, which write into the instance's folder: one that went
    // on while the instance goes to the Trash would make its folder again. The hold is
    // the instance's own, so a slow download holds up that instance's delete alone.
    auto guard = TRY(lock(home));
    // Read once and then kept in step with each install, so the ownership check for a later item
    // also sees files that this run has just added.
    auto entries = read_installed(home);
    std::vector<Entry> results;
    // The titles of what this run installed, for the sentence of a later failure.
    std::vector<std::string> newly_installed;
    for (std::size_t index = 0; index < items.size(); ++index) {
        auto const& item = items[index];
        auto source_id = entry_source(item.project.source);
        auto earlier = find_installed(entries, source_id, item.project.id);
        // A record whose file was deleted since says nothing is there: it is fetched again.
        if (earlier && earlier->version == item.version.id && !installed_content_gone(home, *earlier)) {
            results.push_back(*earlier);
            continue;
        }
        auto primary = std::find_if(item.version.files.begin(), item.version.files.end(),
                                    [](sources::SourceFile const& file) { return file.primary; });
        if (item.version.files.empty()) {
            return fail("{} has no file to download.", item.project.title);
        }
        // The file marked primary, or the first one when none is marked. Taking front() depends on
        // the check above having ruled out an empty list.
        auto const& file = primary != item.version.files.end() ? *primary : item.version.files.front();
        auto folder = TRY(folder_of_kind(item.project.kind));
        // The name comes from the source and becomes part of a path in the home, so a name that
        // isn't plain ends the install before this item writes anything.
        auto name = downloads::plain_file_name(file.filename);
        if (!name) {
            return fail("{} isn't a plain file name.", base::quoted_text(file.filename));
        }
        auto relative = fmt::format("{}/{}", folder, *name);
        std::optional<Entry> owner;
        for (auto const& entry : entries) {
            if (entry.file == relative) {
                owner = entry;
                break;
            }
        }
        std::error_code status_error;
        // A file in the way may be replaced only if the list gives it to this project, as in an
        // update that keeps its file name. Without an owner, the browser has no record of having
        // put it there; with another owner, that owner's entry would end up naming foreign
        // content.
        if (fs::exists(home / relative, status_error) && (!owner || owner->project != item.project.id)) {
            if (!owner) {
                return fail("{} is already there and wasn't installed by the browser: move it away first, or keep it.",
                            relative);
            }
            return fail("{} belongs to {}, installed from the browser.", relative, owner->title);
        }
        auto label = fmt::format("{} {}", item.project.title, item.version.version_number);
        // The position counts from 0, so the second of three items reports 1 and 3. The callback
        // may be empty, and is tested before each call.
        auto downloaded = source.download(file, home / folder, [&](float fraction) {
            if (progress) progress(label, fraction, {index, items.size()});
        });
        if (!downloaded) {
            return fail(chain_failure_text(items, label, newly_installed, downloaded.error()));
        }
        // The dependency mark can be cleared but not gained by a reinstall. Something the user
        // once asked for stays unmarked when another pack pulls it in, and something pulled in
        // earlier loses the mark when it is fetched at the user's request.
        auto entry = installed_entry(item.project, item.version, file, relative,
                                     item.dependency && (!earlier || earlier->dependency));
        forget_pair(entries, entry);
        entries.push_back(entry);
        TRY(write_installed(home, entries));
        // Only now that the list no longer names it may the replaced file go.
        if (earlier && is_content_folder(earlier->file) && earlier->file != relative) {
            (void)remove_file(home / earlier->file);
        }
        newly_installed.push_back(entry.title);
        results.push_back(std::move(entry));
    }
    return results;
}

namespace {

// What an earlier install of the same project is, judged before anything changes.
enum class EarlierState { Missing, OldNativeBundle, DamagedPackage, Other };

// Looks without changing anything. Missing, OldNativeBundle and DamagedPackage make
// install_index_version go ahead even when the recorded version is the wanted one; with Other, an
// equal version is returned as already installed.
EarlierState earlier_state(fs::path const& home, Entry const& earlier, std::string const& target,
                           bool native_project) {
    // A recorded path that is_content_folder turns down is never joined to the home or opened
    // here.
    if (!is_content_folder(earlier.file)) return EarlierState::Other;
    auto path = home / earlier.file;
    std::error_code error;
    // An error while looking, such as a folder that can't be read, doesn't count as missing: only
    // a definite "no" does.
    if (!fs::exists(path, error) && !error) return EarlierState::Missing;
    // Native mods were once bundles with their own description file; the new package
    // form replaces them.
    if (!native_project && earlier.file.starts_with("varneth-native-mods/") && is_plain_file(path)) {
        // The folder alone proves nothing. The file has to open as a Zip archive and hold the old
        // description file before it is treated as a bundle.
        if (auto archive = archives::ZipArchive::open(path); archive && (*archive)->find("varneth-native.json")) {
            return EarlierState::OldNativeBundle;
        }
    }
    // Damage matters only at the very path the new package will take, since that file has to be
    // moved aside to make room.
    if (earlier.kind == EntryKind::Mod && earlier.file == target && !mod_package::files::check_package_layout(path)) {
        return EarlierState::DamagedPackage;
    }
    return EarlierState::Other;
}

// Removes the file; a failure other than "not found" is added to the message.
std::string take_back_out(std::string message, fs::path const& path) {
    if (auto failed = remove_file(path)) {
        message = fmt::format("{}; taking {} back out failed too: {}", message, path.string(), *failed);
    }
    return message;
}

// Undoes keep_previous_file after the new package couldn't be put in place. If the move back fails
// too, the file keeps its other name and the message tells the user where it is.
std::string restore_previous_file(std::string message, fs::path const& kept, fs::path const& target) {
    std::error_code error;
    fs::rename(kept, target, error);
    if (error) message = fmt::format("{}; your previous file is kept as {}: {}", message, kept.string(), error.message());
    return message;
}

// Follows links in the part of the path that exists, so that two folders are compared by where
// they lead and not by how they are written. On an error the path is only tidied as text.
fs::path resolved(fs::path const& path) {
    std::error_code error;
    auto canonical = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

// The old bundle goes only when it is a file of its own in the home's native folder.
Result<void> remove_old_native_file(fs::path const& home, Entry const& earlier,
                                    std::vector<Entry> const& entries) {
    auto path = home / earlier.file;
    // Another entry naming the same file would lose its content if the file went, so only this
    // project's own entry may point to it.
    bool shared = std::any_of(entries.begin(), entries.end(), [&](Entry const& one) {
        return one.file == earlier.file && !(one.source == SourceId::Varneth && one.project == earlier.project);
    });
    // The parent must be the native folder itself: a file in a subfolder,
    // varneth-native-mods/sub/a.vmod, is refused. Resolving both sides also lets the comparison
    // see a link in either path.
    if (!is_plain_file(path) || shared || resolved(path.parent_path()) != resolved(home / "varneth-native-mods")) {
        return fail("{}'s old native file {} wasn't removed: it isn't a file of its own in varneth-native-mods. "
                    "Remove {}, then install it again.",
                    earlier.title, earlier.file, earlier.file);
    }
    if (auto failed = remove_file(path)) {
        return fail("{}'s old native file {} wasn't removed: {}. Remove {}, then install it again.", earlier.title,
                    earlier.file, *failed, earlier.file);
    }
    return {};
}

// Moves a damaged package at the target aside under a name of its own; nothing when
// there was no file to keep.
Result<std::optional<fs::path>> keep_previous_file(fs::path const& home, Entry const& earlier,
                                                   fs::path const& target) {
    auto folder = resolved(target.parent_path());
    // If varneth-mods is a link to /elsewhere/varneth-mods, the resolved parent is /elsewhere and
    // not the home, and nothing is moved. The folder's own name is compared without regard to
    // ASCII case.
    if (folder.parent_path() != resolved(home) || !base::equal_ignoring_ascii_case(folder.filename().string(), "varneth-mods")) {
        return fail("{}'s old file {} wasn't replaced: varneth-mods leads outside the game folder.", earlier.title,
                    earlier.file);
    }
    std::error_code error;
    // Examines the target without following a link. Nothing there means nothing to keep, while a
    // link or a folder is refused, because only a regular file is moved aside.
    auto status = fs::symlink_status(target, error);
    if (status.type() == fs::file_type::not_found) return std::optional<fs::path>();
    if (status.type() != fs::file_type::regular) {
        return fail("{}'s old file {} wasn't replaced: it isn't a plain file any more.", earlier.title, earlier.file);
    }
    // Puts the seconds since the epoch after the full target name, as in
    // a.vmod.replaced-1700000000. If that is taken, the loop tries the same name with -1, then -2,
    // and so on.
    auto base_name = fmt::format("{}.replaced-{}", target.string(),
                                 std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
    fs::path kept;
    for (int n = 0;; ++n) {
        kept = n == 0 ? fs::path(base_name) : fs::path(fmt::format("{}-{}", base_name, n));
        // O_EXCL makes claiming a name one step: the call creates an empty file or fails with
        // EEXIST, so two runs in the same second can't settle on the same name. The rename further
        // down then replaces this empty file with the old package. Any error but EEXIST ends the
        // search, which would otherwise never stop.
        int fd = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        if (errno != EEXIST) return fail("{}: {}", kept.string(), std::generic_category().message(errno));
    }
    fs::rename(target, kept, error);
    if (error) {
        (void)remove_file(kept);
        // The target disappeared between the check and the rename. That leaves nothing to keep, so
        // it is reported like a target that was absent from the start.
        if (error == std::errc::no_such_file_or_directory) return std::optional<fs::path>();
        return fail("{}: {}", target.string(), error.message());
    }
    return std::optional<fs::path>(kept);
}

std::string joined_names(std::vector<std::string> const& names) {
    std::string text;
    for (auto const& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Nothing when the thread's game has said which shader API it serves.
Result<void> shader_api_known(std::string const& name) {
    // Asked before a shader version is judged. While the game's answer is outstanding, the user is
    // told to try again and doesn't get a refusal that sounds final.
    if (shader_packs::thread_shader_api_pending()) {
        return fail("{}: {}.", name, i18n::tr("the installed game didn't say which shader API it serves. Try again"));
    }
    return {};
}

bool is_shader(mod_package::index::Project const& project) {
    return project.kind.value == mod_package::index::PackageKind::Shader;
}

std::string shader_api_refusal(std::string const& name, std::string const& api) {
    return fmt::format("{} needs shader API {}; this Varneth serves {}.", name, api,
                       joined_names(shader_packs::thread_served_shader_apis()));
}

// The whole text must match one of the served names; no ordering between API versions is assumed.
bool shader_api_served(std::string const& api) {
    auto served = shader_packs::thread_served_shader_apis();
    return std::find(served.begin(), served.end(), api) != served.end();
}

}  // namespace

// Takes the first version, in the index's order, that passes each check, and remembers the first
// reason of each sort for the ones passed over. The returned pointer leads into
// `project.versions`, so the index must outlive its use.
Result<mod_package::index::Version const*> pick_index_version(mod_package::index::Index const& index,
                                                              mod_package::index::Project const& project) {
    std::optional<std::string> shader_api, capabilities, revoked;
    for (auto const& version : project.versions) {
        // Versions for another game version are skipped without leaving a reason, so a project
        // that has only those gets the general sentence at the end.
        if (version.game != sources::k_played_version) continue;
        if (!version.capabilities.unknown.empty()) {
            if (!capabilities) {
                capabilities = fmt::format(
                    "{}: {}.", project.name,
                    i18n::tr_with("Can't install: it was made for Varneth's earlier mod system ({names})",
                                  {{"names", joined_names(version.capabilities.unknown)}}));
            }
            continue;
        }
        if (auto const* withdrawn = mod_package::index::find_withdrawal(index, project.id, version.file.sha256)) {
            if (!revoked) revoked = fmt::format("{} was taken down: {}", project.name, withdrawn->reason);
            continue;
        }
        // Any shader API the installed game serves will do, as the own index's install rule reads it: a game may serve several.
        if (is_shader(project) && !shader_api_served(version.api)) {
            if (!shader_api) shader_api = shader_api_refusal(project.name, version.api);
            continue;
        }
        return &version;
    }
    // The kind of reason decides which one is shown, not its place in the list. With a withdrawn
    // version first and one for an unserved shader API after it, the user reads about the API.
    if (shader_api) return fail("{}", *shader_api);
    if (capabilities) return fail("{}", *capabilities);
    if (revoked) return fail("{}", *revoked);
    return fail("{} has no version for {} to install.", project.name, sources::k_played_version);
}

// Checks what it can before the download, then fetches into a holding folder, verifies the file
// there, and only then moves it to its target and saves the list. If the recorded version is the
// wanted one and its file is in order, the existing entry comes back and nothing is fetched.
Result<Entry> install_index_version(mod_package::index::Index const& index,
                                             mod_package::index::Project const& project,
                                             mod_package::index::Version const& version, fs::path const& home,
                                             DownloadCheck const& check, Progress const& progress) {
    using mod_package::index::PackageKind;
    auto guard = TRY(lock(home));
    auto source_project = sources::source_project_of(index, project);
    if (!source_project) {
        return fail("{} can't be installed here.", project.name);
    }
    // pick_index_version leaves withdrawn versions out, but not every caller uses it:
    // install_mod_content passes the version that a modpack pins.
    if (auto const* revoked = mod_package::index::find_withdrawal(index, project.id, version.file.sha256)) {
        return fail("{} was taken down: {}", project.name, revoked->reason);
    }
    if (is_shader(project)) {
        TRY(shader_api_known(project.name));
        if (!shader_api_served(version.api)) return fail("{}", shader_api_refusal(project.name, version.api));
    }
    bool native_project = project.kind.value == PackageKind::NativeMod;
    std::string target;
    // Mods are filed under the project id, so an update lands on the path of the version before
    // it. Packs keep the file name from the index, so an update may land beside the old file,
    // which is then removed further down.
    switch (project.kind.value) {
        case PackageKind::NativeMod: target = fmt::format("varneth-native-mods/{}.vmod", project.id); break;
        case PackageKind::Mod: target = fmt::format("varneth-mods/{}.vmod", project.id); break;
        case PackageKind::Resourcepack:
        case PackageKind::Shader:
        case PackageKind::Shaderpack: {
            auto name = downloads::plain_file_name(version.file.name);
            if (!name) {
                return fail("{} isn't a plain file name.", base::quoted_text(version.file.name));
            }
            target = fmt::format("{}/{}",
                                 project.kind.value == PackageKind::Resourcepack ? "resourcepacks" : "shaderpacks", *name);
            break;
        }
        case PackageKind::Modpack: return fail("A modpack installs as its own profile (pack::install).");
        case PackageKind::Datapack: return fail("A data pack goes into a world (fetch_datapack).");
        case PackageKind::Other: return fail("{} can't be installed here.", project.name);
    }
    // Mod keys and package ids become paths: only a plain id may.
    if (!is_content_folder(target)) {
        return fail("{} isn't a plain file name.", base::quoted_text(target));
    }
    auto kind = entry_kind(source_project->kind);
    auto entries = read_installed(home);
    auto earlier = find_installed(entries, SourceId::Varneth, project.id);
    auto state = earlier ? earlier_state(home, *earlier, target, native_project) : EarlierState::Other;
    auto different_kind = [&] {
        return fail("{} has a different installed kind: remove it before installing this version.", project.name);
    };
    if (earlier) {
        if (earlier->kind != kind) return different_kind();
        // Plain and native mods share EntryKind::Mod, so the record can't tell them apart and the
        // installed package's manifest has to. The other three states are left out because they
        // leave no current package to read.
        if (kind == EntryKind::Mod && state == EarlierState::Other) {
            auto path = home / earlier->file;
            // Run on the spot as a lambda, so that a failing TRY ends only this inspection and its
            // error can be wrapped in a sentence that names the project.
            auto installed_native = [&]() -> Result<bool> {
                if (!is_content_folder(earlier->file)) return fail("{} isn't a plain file name.", earlier->file);
                auto layout = TRY(mod_package::files::check_package_layout(path));
                bool native = layout.manifest.native.has_value();
                TRY(mod_package::download_checks::check_downloaded_file(
                    mod_package::index::PackageKind{native ? PackageKind::NativeMod : PackageKind::Mod}, path));
                return native;
            }();
            if (!installed_native) {
                return fail("Cannot inspect installed {}: {}", project.name, installed_native.error());
            }
            if (*installed_native != native_project) return different_kind();
        }
        if (state == EarlierState::Other && earlier->version == version.version) {
            return *earlier;
        }
    }
    // An update may take over its own earlier path, but a target that another entry names is
    // refused even if that entry's file is gone.
    for (auto const& entry : entries) {
        if (entry.file == target && !(entry.source == SourceId::Varneth && entry.project == project.id)) {
            return fail("{} belongs to {}: remove it first.", target, entry.title);
        }
    }
    std::error_code error;
    // The link itself is examined, so even a link that leads nowhere counts as occupying the
    // target. The file of this project's own earlier install doesn't.
    bool occupied = fs::exists(fs::symlink_status(home / target, error)) && (!earlier || earlier->file != target);
    bool is_mod = kind == EntryKind::Mod;
    // The same id can also exist as a folder without the .vmod ending, which is the form of a mod
    // carried over from Java. Installing beside it would leave two mods under one id.
    if (is_mod && !native_project && fs::exists(fs::symlink_status(home / "varneth-mods" / project.id, error))) {
        occupied = true;
    }
    if (occupied) {
        if (is_mod) return fail("A mod with the id {} is already in varneth-mods: move it away first.", project.id);
        return fail("{} is already there: move it away first.", target);
    }
    auto file = sources::source_version_of(index, project, version).files.front();
    auto label = fmt::format("{} {}", project.name, version.version);
    sources::OwnIndexSource source;
    // The holding folder lies inside the home, so the move to the target is normally a rename
    // within one file system. Until the checks have passed, the file never stands where the game
    // looks for content.
    auto downloaded = TRY(source.download(file, home / "mod-browser" / "downloads", [&](float fraction) {
        if (progress) progress(label, fraction, {});
    }));
    // For a download that failed a check: the file is deleted and the check's own message is
    // passed on.
    auto refuse = [&](std::string const& message) -> Result<Entry> {
        (void)remove_file(downloaded);
        return fail("{}", message);
    };
    auto apis = is_shader(project) ? shader_packs::thread_served_shader_apis()
                                   : std::vector<std::string>{std::string(shader_packs::k_fallback_shader_api)};
    auto checked =
        mod_package::download_checks::verify_version_file_with_apis(index, project, version, downloaded, apis);
    if (!checked) return refuse(checked.error());
    if (native_project) {
        auto package = mod_package::files::check_package_layout(downloaded);
        if (!package) return refuse(package.error());
        // The target name is built from the project id, so a package that calls itself something
        // else would sit under a key that isn't its own.
        if (package->manifest.id != project.id) {
            return refuse(fmt::format("it is {}, not {}", package->manifest.id, project.id));
        }
    }
    // An optional test supplied by the caller, run after the built-in ones. An empty function
    // skips it, which is what install_and_select and install_mod_content pass.
    if (check) {
        if (auto extra = check(downloaded); !extra) return refuse(extra.error());
    }
    // For a failure after the checks have passed, while the file is being put in place. Unlike
    // `refuse`, it also tells the user when the download couldn't be deleted.
    auto back_out = [&](std::string const& message) -> Result<Entry> {
        return fail("{}", take_back_out(message, downloaded));
    };
    // Left until the new file has passed its checks, so a bad download doesn't cost the user the
    // old bundle.
    if (state == EarlierState::OldNativeBundle) {
        if (auto removed = remove_old_native_file(home, *earlier, entries); !removed) return back_out(removed.error());
    }
    auto folder = (home / target).parent_path();
    fs::create_directories(folder, error);
    if (error) return back_out(fmt::format("{}: {}", folder.string(), error.message()));
    std::optional<fs::path> kept;
    // The damaged package is renamed, not deleted, because the user may still want something from
    // it. `kept` stays empty when the file had vanished by then.
    if (state == EarlierState::DamagedPackage) {
        auto moved = keep_previous_file(home, *earlier, home / target);
        if (!moved) return back_out(moved.error());
        kept = *moved;
    }
    // On one file system the rename swaps the file in a single step, so nobody finds a
    // half-written package at the target.
    fs::rename(downloaded, home / target, error);
    if (error) {
        auto message = fmt::format("{}: {}", (home / target).string(), error.message());
        if (kept) message = restore_previous_file(message, *kept, home / target);
        return back_out(message);
    }
    // Applies to a pack whose file name changed between versions. In the other states there is
    // nothing to delete here: the file is missing, the old bundle is already gone, or the old path
    // is the target itself.
    if (state == EarlierState::Other && earlier && earlier->file != target && is_content_folder(earlier->file)) {
        (void)remove_file(home / earlier->file);
    }
    Entry entry;
    entry.source = SourceId::Varneth;
    entry.project = project.id;
    entry.slug = project.id;
    entry.title = project.name;
    entry.kind = kind;
    // The own index knows a version by its text alone, so the same text serves as the version id
    // and as the number shown.
    entry.version = version.version;
    entry.number = version.version;
    entry.file = target;
    entry.checksum = "SHA-256:" + version.file.sha256;
    entry.page = source_project->page_url;
    entry.verdict = checked->is_unsigned ? "Unsigned" : "Verified";
    forget_pair(entries, entry);
    entries.push_back(entry);
    // If the list can't be saved, a package that was moved aside is renamed back over the new
    // file, so the entry still in the old list has the file it names.
    if (auto written = write_installed(home, entries); !written) {
        if (kept) {
            std::error_code ignored;
            fs::rename(*kept, home / target, ignored);
        } else if (state != EarlierState::Other) {
            (void)remove_file(home / target);
        }
        return fail("{}", written.error());
    }
    if (kept) fmt::print(stderr, "{}: kept your previous {} as {}\n", project.name, target, kept->string());
    return entry;
}

// A mod also has to stand in the home's mods list, while packs need only their file. The list is
// changed second, so a failure there is reported although the mod is already installed and
// recorded.
Result<Entry> install_and_select(mod_package::index::Index const& index,
                                          mod_package::index::Project const& project,
                                          mod_package::index::Version const& version, fs::path const& home,
                                          Progress const& progress) {
    auto entry = TRY(install_index_version(index, project, version, home, {}, progress));
    if (entry.kind == EntryKind::Mod) {
        TRY(set_in_mods_list(home, project.id, ModsListChange::Add));
    }
    return entry;
}

// Loads the index and finds the project again by id, so the versions that are judged come from the
// index and not from the caller's copy.
Result<Entry> install_index_project(SourceProject const& project, fs::path const& home,
                                             Progress const& progress) {
    auto index = TRY(mod_index::load_mod_index());
    auto const* found = mod_package::index::find_project(*index, project.id);
    if (!found) {
        return fail(sources::not_in_registry_text(*index, project.id, project.title));
    }
    // Comes before the picking, which would otherwise pass over the shader's versions as unserved
    // and refuse the project for the wrong reason.
    if (is_shader(*found)) TRY(shader_api_known(found->name));
    auto const* version = TRY(pick_index_version(*index, *found));
    return install_and_select(*index, *found, *version, home, progress);
}

// Downloads and verifies, but records nothing in an installed list. The caller gets the file's
// path and the version's text; a file that fails verification is deleted.
Result<std::pair<fs::path, std::string>> fetch_index_datapack(SourceProject const& project,
                                                              fs::path const& destination, Progress const& progress) {
    auto index = TRY(mod_index::load_mod_index());
    auto const* found = mod_package::index::find_project(*index, project.id);
    if (!found || found->kind.value != mod_package::index::PackageKind::Datapack) {
        return fail("{} isn't a data pack in Varneth's registry.", project.title);
    }
    auto const* version = TRY(pick_index_version(*index, *found));
    auto file = sources::source_version_of(*index, *found, *version).files.front();
    auto label = fmt::format("{} {}", found->name, version->version);
    sources::OwnIndexSource source;
    auto downloaded = TRY(source.download(file, destination, [&](float fraction) {
        if (progress) progress(label, fraction, {});
    }));
    if (auto checked = mod_package::download_checks::verify_version_file(*index, *found, *version, downloaded);
        !checked) {
        (void)remove_file(downloaded);
        return fail("{}", checked.error());
    }
    return std::pair<fs::path, std::string>{downloaded, version->version};
}

// Undoes the prefix that install_index_version writes: "SHA-256:ab12" gives "ab12". An entry with
// another kind of checksum, or with none, gives an empty text.
std::string entry_sha256(Entry const& entry) {
    constexpr std::string_view k_prefix = "SHA-256:";
    return entry.checksum.starts_with(k_prefix) ? entry.checksum.substr(k_prefix.size()) : std::string();
}

// Applies the index's withdrawals to what is already installed and returns sentences for the user.
// Mods are switched off in the mods list, but no file is deleted and no entry is dropped.
std::vector<std::string> apply_index_takedowns(mod_package::index::Index const& index, fs::path const& home) {
    auto guard = lock(home);
    // The result has no place for an error, so a home that can't be held is reported on stderr and
    // left as it is.
    if (!guard) {
        fmt::print(stderr, "Cannot lock mod browser in {}: {}\n", home.string(), guard.error());
        return {};
    }
    std::vector<std::string> messages;
    for (auto const& entry : read_installed(home)) {
        if (entry.source != SourceId::Varneth) continue;
        auto const* revoked = mod_package::index::find_withdrawal(index, entry.project, entry_sha256(entry));
        if (!revoked) continue;
        switch (entry.kind) {
            case EntryKind::Mod: {
                auto key = mod_key_from_install_path(entry);
                // The message appears only if the mod was on and has now been switched off. The
                // next run finds its key gone from the list and stays silent.
                if (key && mod_package::files::read_mods_list(home, *key) &&
                    set_in_mods_list(home, *key, ModsListChange::Remove)) {
                    messages.push_back(fmt::format("{} was taken down and is off: {}", entry.title, revoked->reason));
                }
                break;
            }
            case EntryKind::ResourcePack:
            case EntryKind::Shader:
                // There is no switch for these in this function, so the user is asked to remove
                // them, again on each run for as long as the entry is installed.
                messages.push_back(fmt::format("{} was taken down: {} Remove it.", entry.title, revoked->reason));
                break;
            case EntryKind::Modpack:
            case EntryKind::DataPack: break;
        }
    }
    return messages;
}

// Installs a modpack from the index as a folder of its own, varneth-packs/<id>, with a home
// inside. The mods are taken from the index in exactly the versions that the pack pins, and a
// failure at any of them gives up the whole pack.
Result<RegistryPack> install_mod_content(SourceProject const& project, fs::path const& varneth_home,
                                         Progress const& progress) {
    auto index = TRY(mod_index::load_mod_index());
    auto const* found = mod_package::index::find_project(*index, project.id);
    if (!found || found->kind.value != mod_package::index::PackageKind::Modpack) {
        return fail("{} isn't a modpack in Varneth's registry.", project.title);
    }
    auto const* version = sources::installable_version(*index, *found);
    if (!version) {
        return fail("{} has no version for {} to install.", found->name, sources::k_played_version);
    }
    auto packs = varneth_home / "varneth-packs";
    auto file = sources::source_version_of(*index, *found, *version).files.front();
    sources::OwnIndexSource source;
    auto label = fmt::format("{} {}", found->name, version->version);
    auto downloaded = TRY(source.download(file, packs / ".downloads", [&](float fraction) {
        if (progress) progress(label, fraction, {});
    }));
    // Deletes its path on each way out, including the early returns hidden in TRY. The download
    // always goes. The staging folder goes only after a failure, since the final rename has by
    // then moved it away and remove_all finds nothing.
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } downloaded_file{downloaded};
    TRY(mod_package::download_checks::verify_version_file(*index, *found, *version, downloaded));
    auto archive = TRY(mod_package::modpack::check_modpack(downloaded));
    auto const& manifest = archive.manifest;
    auto folder = packs / manifest.id;
    std::error_code error;
    // An installed pack is never replaced or merged with: anything under that name, even a link,
    // ends the install.
    if (fs::exists(fs::symlink_status(folder, error))) {
        return fail("{} is installed already: varneth-launcher modpack play {}", manifest.name, manifest.id);
    }
    // Built in a hidden folder beside and renamed into place whole.
    Cleanup staging{packs / fmt::format(".{}.installing", manifest.id)};
    // A run that was cut off can leave its staging folder behind, and files from it must not end
    // up in the new pack.
    fs::remove_all(staging.path, error);
    // The home comes first: a pack of overrides alone has no mod install to make it.
    auto home = staging.path / "home";
    TRY(base::create_folders(home));
    // The result already names the final folder, although nothing stands there until the rename at
    // the end.
    RegistryPack installed{manifest.id, manifest.name, manifest.version, {}, folder};
    instances::Installed record{found->id, manifest.name, manifest.version, version->file.sha256, {}};
    std::vector<std::string> selected;
    for (auto const& mod : manifest.mods) {
        auto const* mod_project = mod_package::index::find_project(*index, mod.id);
        // Looks for the exact pinned version; a newer one won't do. For an unknown mod the
        // iterator is only a placeholder, and the test below checks the project first so that it
        // is never compared.
        auto pinned = mod_project ? std::find_if(mod_project->versions.begin(), mod_project->versions.end(),
                                                 [&](auto const& one) { return one.version == mod.version; })
                                  : decltype(mod_project->versions.begin()){};
        if (!mod_project || pinned == mod_project->versions.end()) {
            return fail("{} needs {} {}, which isn't in Varneth's registry.", manifest.name, mod.id, mod.version);
        }
        // Hex digits may be written in either case, so AB12 and ab12 count as the same file. Any
        // other difference means that the pack and the index disagree about what this version is.
        if (!base::equal_ignoring_ascii_case(pinned->file.sha256, mod.sha256)) {
            return fail("{} pins {} {} to another file than Varneth's registry lists.", manifest.name, mod.id,
                        mod.version);
        }
        // Installs into the staged home, with that home's own list. The withdrawal check inside
        // applies here too, so a pack that pins a withdrawn mod can't be installed.
        auto entry = TRY(install_index_version(*index, *mod_project, *pinned, home, {}, progress));
        installed.mods.push_back(mod_project->name);
        record.mods.push_back(fmt::format("{} {}", mod.id, mod.version));
        // A mod that the pack lists as off is installed all the same, but left out of the mods
        // list.
        if (entry.kind == EntryKind::Mod && mod.on) selected.push_back(mod.id);
    }
    if (!selected.empty()) {
        TRY(update_mods_list(home, selected, ModsListChange::Add));
    }
    TRY(mod_package::modpack::apply_modpack_overrides(downloaded, home));
    // Written while the pack is still staged, so the pack appears under its final name together
    // with its record.
    TRY(instances::save_installed_pack(staging.path, record));
    fs::rename(staging.path, folder, error);
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    return installed;
}

// Chooses the route by source and kind: the own index, a Java mod carried into this home, or a
// planned set of packs. The hold is taken before planning, so the home can't be deleted between
// the plan and the install.
Result<std::vector<Entry>> install_pack(ContentSource const& source, SourceProject const& project, bool wide,
                                                 fs::path const& home, Progress const& progress) {
    auto guard = TRY(lock(home));
    if (project.source == sources::SourceNumber::Varneth) {
        // The own index route yields one entry, wrapped in a list so that the three routes answer
        // in the same form.
        return std::vector<Entry>{TRY(install_index_project(project, home, progress))};
    }
    if (project.kind == ProjectKind::Mod) {
        return install_carried_mod(source, project, wide, home, progress);
    }
    auto plan = TRY(plan_pack(source, project, wide));
    return install_plan(source, plan, home, pack_folder, progress);
}

// Uses the most direct clue the dependency has: its project id, then a version id that Modrinth
// resolves to a project, then just a file name. With none of them the answer is no. A failed
// lookup is an error, not a no.
Result<bool> optional_dependency_is_java_mod(sources::OptionalDependency const& dependency,
                                             ContentSource const& source) {
    std::string project_id;
    if (dependency.project_id) {
        project_id = *dependency.project_id;
    } else if (dependency.version_id) {
        auto answer = TRY(sources::modrinth_get("/version/" + sources::percent_encode_unreserved(*dependency.version_id)));
        // The answer's shape is checked before it is read, because asking the JSON library for a
        // string where there is none throws.
        if (!answer.is_object() || !answer.contains("project_id") || !answer["project_id"].is_string()) {
            return fail("{}", i18n::tr("Modrinth did not identify the project for an optional dependency."));
        }
        project_id = answer["project_id"].get<std::string>();
    } else if (dependency.file_name) {
        auto const& name = *dependency.file_name;
        auto dot = name.rfind('.');
        // For cloth.JAR the dot is at 5 and the size is 9, so 9 - 5 - 1 = 3 characters follow, and
        // in lower case they read jar. A name without a dot is no Java mod.
        return dot != std::string::npos && name.size() - dot - 1 == 3 &&
               base::ascii_lower(std::string_view(name).substr(dot + 1)) == "jar";
    } else {
        return false;
    }
    auto project = TRY(source.project(project_id));
    if (project.kind != ProjectKind::Mod) return false;
    // The kind alone isn't enough: the project must also carry the tag of a Java loader, spelled
    // exactly like this.
    return std::any_of(project.tags.begin(), project.tags.end(), [](std::string const& tag) {
        return tag == "forge" || tag == "fabric" || tag == "quilt" || tag == "neoforge";
    });
}

std::string optional_java_mods_note() {
    return std::string(i18n::tr("Features that use optional Java mods may be missing in Varneth."));
}

// Plans a pack and gathers what the user should hear before agreeing to it, without changing
// anything in a home. It takes the list of versions from the caller, so update_pack can judge and
// plan from the same answer.
Result<PackPlan> plan_pack_install(ContentSource const& source, SourceProject const& project,
                                   std::vector<SourceVersion> const& versions, bool wide) {
    auto picked = TRY(pick_pack_version(project, versions, wide));
    PackPlan plan;
    if (project.note) {
        plan.fit = {sources::Fit::Refused, *project.note};
    } else {
        // Judged by the picked version's game versions, where collect_pack_dependencies goes by
        // those of the whole project.
        plan.fit = sources::version_fit(project.kind, picked.game_versions, project.tags);
    }
    if (plan.fit.fit != sources::Fit::Fits) plan.note = plan.fit.text;
    // The picked version is passed on, so the plan installs the one that was judged here.
    TRY(collect_pack_dependencies(source, project, picked, wide, false, 0, plan.items));
    for (auto const& item : plan.items) {
        if (item.project.kind != ProjectKind::ResourcePack) continue;
        for (auto const& optional : item.version.optional) {
            // One Java mod is enough for the note, so the search stops at the first hit; a lookup
            // may mean a question to the network. If a lookup fails, the plan fails with it.
            if (TRY(optional_dependency_is_java_mod(optional, source))) {
                plan.optional_java_mods = true;
                break;
            }
        }
        if (plan.optional_java_mods) break;
    }
    if (plan.optional_java_mods) {
        plan.note = plan.note ? *plan.note + " " + optional_java_mods_note() : optional_java_mods_note();
    }
    return plan;
}

// Picks nothing anew: what is installed are the versions in the plan the caller already has, even
// if the source lists newer ones by now.
Result<std::vector<Entry>> install_reviewed_plan(ContentSource const& source, PackPlan const& plan,
                                                          fs::path const& home, Progress const& progress) {
    return install_plan(source, plan.items, home, pack_folder, progress);
}

// Checks, plans and lets the user review without holding the home, and takes the hold only for the
// install. An empty list means that the pack is already present at the picked version.
Result<std::vector<Entry>> update_pack(ContentSource const& source, Entry const& entry,
                                                fs::path const& home, UpdateReview const& review,
                                                Progress const& progress) {
    auto project = TRY(source.project(entry.project));
    if (project.source != sources::SourceNumber::Modrinth || project.kind != ProjectKind::ResourcePack) {
        return fail("{}", i18n::tr("This project is no longer a Modrinth resource pack."));
    }
    auto versions = TRY(source.versions(project));
    auto picked = TRY(pick_pack_version(project, versions, true));
    // Present and at the picked version already: nothing to do.
    auto present = [&](std::vector<Entry> const& entries, std::string const& version) {
        // The recorded version isn't enough. If the file is missing, the pack counts as absent,
        // and the update fetches it again.
        auto found = find_installed(entries, entry.source, entry.project);
        return found && found->version == version && !installed_file_missing(home, *found);
    };
    if (present(read_installed(home), picked.id)) {
        return std::vector<Entry>{};
    }
    auto plan = TRY(plan_pack_install(source, project, versions, true));
    if (plan.optional_java_mods) {
        if (plan.items.empty()) return fail("review includes the requested pack");
        // The plan's last item is the pack itself, and its version is what the user reviews. A
        // caller that gives no review function can't agree on the user's behalf, so the update is
        // then canceled.
        if (!review || !review(plan.items.back().version, optional_java_mods_note())) {
            return fail("{}", i18n::tr("Update canceled."));
        }
    }
    auto guard = TRY(lock(home));
    // The review may have taken a while: the entry must still be the one checked.
    if (!present(read_installed(home), entry.version)) {
        return fail("{}", i18n::tr("The installed pack changed while this update was being checked."));
    }
    return install_reviewed_plan(source, plan, home, progress);
}

// Compares version ids for being different, not newer, so a pick that moved back to an older
// version is offered as well. Empty means that the entry matches the pick or that nothing could be
// picked.
Result<std::optional<SourceVersion>> check_pack_update(ContentSource const& source, Entry const& entry) {
    auto project = TRY(source.project(entry.project));
    auto picked = sources::pick_version(project.kind, TRY(source.versions(project)), true);
    if (picked && picked->id != entry.version) {
        return picked;
    }
    return std::optional<SourceVersion>();
}

// Only downloads, and returns the file's path. No installed list is touched, since a modpack
// becomes an instance of its own.
Result<fs::path> fetch_modpack(ContentSource const& source, SourceProject const& project, fs::path const& destination,
                               Progress const& progress) {
    if (project.kind != ProjectKind::Modpack) {
        return fail("{} isn't a modpack.", project.title);
    }
    auto picked = sources::pick_version(project.kind, TRY(source.versions(project)), true);
    if (!picked) {
        return fail("{} has no file to download.", project.title);
    }
    auto primary = std::find_if(picked->files.begin(), picked->files.end(),
                                [](sources::SourceFile const& file) { return file.primary; });
    auto const& file = primary != picked->files.end() ? *primary : picked->files.front();
    auto label = fmt::format("{} {}", project.title, picked->version_number);
    return source.download(file, destination, [&](float fraction) {
        if (progress) progress(label, fraction, {});
    });
}

// Used at two points: plan_java_step calls it to refuse a kind early, and install_java_content
// passes it to install_plan to get the folder.
Result<std::string> java_content_folder(instances::JavaGame const& game, ProjectKind kind) {
    switch (kind) {
        case ProjectKind::ResourcePack: return std::string("resourcepacks");
        case ProjectKind::Mod:
            if (game.loader) return std::string("mods");
            return fail("This instance plays vanilla Minecraft {}: give it a loader (Fabric, Quilt...) for mods.",
                        game.minecraft);
        case ProjectKind::Modpack: return fail("A modpack is imported as its own instance.");
        case ProjectKind::Shader: return fail("Shader packs for Java instances aren't supported yet.");
        case ProjectKind::DataPack: return fail("A data pack goes in a world.");
    }
    return fail("A data pack goes in a world.");
}

std::optional<SourceVersion> pick_compatible_version(loaders::ContentTarget const& target, ProjectKind kind,
                                                     std::vector<SourceVersion> const& versions) {
    // Takes the first match in the order the source gave, so that order decides between several
    // versions that fit. Blocked versions and ones without a file are passed over, which also
    // means that a picked version has at least one file.
    auto first = [&](std::string_view loader) -> std::optional<SourceVersion> {
        for (auto const& version : versions) {
            if (!version.blocked && !version.files.empty() && lists(version.game_versions, target.game_version) &&
                lists(version.loaders, loader)) {
                return version;
            }
        }
        return std::nullopt;
    };
    if (kind != ProjectKind::Mod) {
        // Content that isn't a mod is listed under the loader name "minecraft", so the instance's
        // own loader doesn't matter for it.
        return first("minecraft");
    }
    if (!target.loader) {
        return std::nullopt;
    }
    auto picked = first(*target.loader);
    // Quilt can run Fabric mods, but this is a second pass: a Quilt version anywhere in the list
    // wins over a Fabric version that stands before it.
    if (!picked && *target.loader == "quilt") {
        picked = first("fabric");
    }
    return picked;
}

sources::SearchQuery java_search_query(loaders::ContentTarget const& target, std::string_view text, ProjectKind kind,
                                       SearchChoices const& choices) {
    sources::SearchQuery request;
    request.text = std::string(base::trim_white_space(text));
    // Left unset for other kinds, which pick_compatible_version doesn't match by the instance's
    // loader either.
    if (kind == ProjectKind::Mod) request.loader = target.loader;
    request.game_version = target.game_version;
    request.categories = choices.categories;
    request.side = choices.side;
    request.sort = choices.sort;
    request.offset = 0;
    request.limit = 20;
    request.show_everything = kind == ProjectKind::ResourcePack;
    request.kind = kind;
    return request;
}

Result<std::vector<PlanItem>> plan_java_install(ContentSource const& source, instances::JavaGame const& game,
                                                SourceProject const& project) {
    std::vector<PlanItem> plan;
    TRY(plan_java_step(source, game, project, false, 0, plan));
    return plan;
}

// Plans and installs under one hold, then carries the off state over to the new files. If that
// last step fails, the error is returned although the content is installed and recorded.
Result<std::vector<Entry>> install_java_content(ContentSource const& source, instances::JavaGame const& game,
                                                         SourceProject const& project, fs::path const& home,
                                                         Progress const& progress) {
    auto guard = TRY(lock(home));
    auto plan = TRY(plan_java_install(source, game, project));
    // Must be read before install_plan rewrites the list, because the old file names are needed to
    // find the switched-off copies.
    auto before = read_installed(home);
    auto installed = TRY(install_plan(
        source, plan, home, [&](ProjectKind kind) { return java_content_folder(game, kind); }, progress));
    // A mod the user had switched off stays off after its update.
    for (auto const& entry : installed) {
        for (auto const& old : before) {
            if (old.source != entry.source || old.project != entry.project || old.kind != EntryKind::Mod) continue;
            auto old_twin = disabled_path(home, old);
            // A file under the disabled name is the sign that the mod was off; the entry itself
            // isn't asked.
            if (old_twin && is_plain_file(*old_twin)) {
                // With a new file name the old disabled copy would be left behind without an
                // entry, so it is deleted. With the same name, switching the new file off
                // overwrites it.
                if (old.file != entry.file) {
                    (void)remove_file(*old_twin);
                }
                TRY(set_content_enabled(home, entry, false));
            }
            break;
        }
    }
    return installed;
}

// The Java counterpart of check_pack_update: it picks for the instance's Minecraft version and
// loader, and likewise offers any version whose id differs from the installed one.
Result<std::optional<SourceVersion>> find_update(ContentSource const& source, loaders::ContentTarget const& target,
                                                 Entry const& entry) {
    auto project = TRY(source.project(entry.project));
    auto picked = pick_compatible_version(target, project.kind, TRY(source.versions(project)));
    if (picked && picked->id != entry.version) {
        return picked;
    }
    return std::optional<SourceVersion>();
}

// Switches a mod by renaming its file between the recorded name and its disabled name. The
// installed list isn't changed, so an entry's file always gives the name used while the mod is on.
Result<void> set_content_enabled(fs::path const& home, Entry const& entry, bool enabled) {
    auto guard = TRY(lock(home));
    if (entry.kind != EntryKind::Mod) {
        return fail("{} isn't a mod: only mods turn on and off.", entry.title);
    }
    auto twin = disabled_path(home, entry);
    if (!twin) {
        return fail("{} isn't a plain file name.", base::quoted_text(entry.file));
    }
    auto active = home / entry.file;
    auto from = enabled ? *twin : active;
    auto to = enabled ? active : *twin;
    std::error_code error;
    // Already in the wanted state, which is no failure. install_java_content depends on this when
    // an up-to-date mod was off and install_plan left it alone.
    if (!fs::exists(fs::symlink_status(from, error)) && is_plain_file(to)) {
        return {};
    }
    // Past this point at least one of the two names should exist; with neither, a plain rename
    // error would tell the user less.
    if (installed_content_gone(home, entry)) {
        return fail("{}'s file {} is gone: install it again, or remove it.", entry.title, entry.file);
    }
    fs::rename(from, to, error);
    if (error) {
        return fail("{}: {}", from.string(), error.message());
    }
    return {};
}

// Deletes the files first and the entry after, so if a deletion fails the entry is still there and
// the removal can be tried again.
Result<Entry> remove_java_content(fs::path const& home, std::string const& name) {
    auto guard = TRY(lock(home));
    auto entries = read_installed(home);
    auto entry = find_installed_entry(entries, name);
    if (!entry) {
        return fail("{} wasn't installed by the browser.", name);
    }
    if (is_content_folder(entry->file)) {
        // Both names are tried, because the mod may be on or off. remove_file doesn't count an
        // absent file as a failure, so the unused name causes no error.
        for (auto const& path : {home / entry->file, *disabled_path(home, *entry)}) {
            if (auto error = remove_file(path)) {
                return fail("{}: {}", path.string(), *error);
            }
        }
    }
    forget_pair(entries, *entry);
    TRY(write_installed(home, entries));
    return *entry;
}

namespace {

// A Java mod carried into this home: its package folder with everything in it, and its
// key in `varneth-mods.txt`.
Result<void> remove_carried_mod(fs::path const& home, Entry const& entry) {
    constexpr std::string_view k_carried = "varneth-mods/";
    // The prefix check also protects the cut at the end, which takes the rest of the path as the
    // key: varneth-mods/lamp gives lamp.
    if (!std::string_view(entry.file).starts_with(k_carried)) {
        return fail("{} isn't in {}/.", entry.file, "varneth-mods");
    }
    if (is_content_folder(entry.file)) {
        // A carried mod is a folder, so the whole tree goes. If that fails, its key stays in the
        // mods list and its entry in the installed list.
        auto removed = base::remove_tree_at(AT_FDCWD, (home / entry.file).string(), entry.file);
        if (!removed) {
            return fail("{}", removed.error());
        }
    }
    return set_in_mods_list(home, entry.file.substr(k_carried.size()), ModsListChange::Remove);
}

}  // namespace

// Removes what was installed into a Varneth home by any route: packs and the own index's content
// as single files, carried Java mods as folders. The entry is dropped last, so a removal that
// stops half way can be repeated.
Result<Entry> remove_installed(fs::path const& home, std::string const& name) {
    auto guard = TRY(lock(home));
    auto entries = read_installed(home);
    auto entry = find_installed_entry(entries, name);
    if (!entry) {
        return fail("{} wasn't installed by the browser.", name);
    }
    if (entry->kind != EntryKind::Mod || entry->source == SourceId::Varneth) {
        if (is_content_folder(entry->file)) {
            if (auto error = remove_file(home / entry->file)) {
                return fail("{}: {}", entry->file, *error);
            }
        }
    } else {
        TRY(remove_carried_mod(home, *entry));
    }
    // For the own index's mods only; remove_carried_mod has already taken out the key of a carried
    // one.
    if (auto key = mod_key_from_install_path(*entry); key && entry->source == SourceId::Varneth) {
        TRY(set_in_mods_list(home, *key, ModsListChange::Remove));
    }
    forget_pair(entries, *entry);
    TRY(write_installed(home, entries));
    return *entry;
}

// Asks Modrinth what each other installed Modrinth entry requires, by its recorded version, and
// returns those that name this project. An entry whose lookup fails is left out, so an empty
// answer doesn't prove that nothing needs it.
std::vector<Entry> installed_requirers(std::vector<Entry> const& entries, Entry const& entry) {
    std::vector<Entry> requirers;
    if (entry.source != SourceId::Modrinth) return requirers;
    for (auto const& other : entries) {
        if (other.source != SourceId::Modrinth || other.project == entry.project) continue;
        auto version = sources::modrinth_version(other.version);
        // Without a connection every further question would wait as long again.
        if (!version && version.error().kind == sources::SourceFailure::Kind::NoConnection) break;
        if (version && lists(version->required, entry.project)) requirers.push_back(other);
    }
    return requirers;
}

// Drops an entry whose content has disappeared, and returns true only when the shortened list has
// been saved.
Result<bool> forget_missing_entry(fs::path const& home, Entry const& entry) {
    std::error_code ignored;
    // Tested before the hold is taken: if the home itself is gone, its missing files say nothing
    // about a single entry, and nothing should be written there.
    if (!fs::is_directory(home, ignored)) return false;
    auto guard = TRY(lock(home));
    auto entries = read_installed(home);
    // Compares the whole entry, not just source and project. If the project was updated after the
    // caller read its copy, the newer entry stays.
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) return false;
    // A file that is only switched off is still installed.
    if (!installed_content_gone(home, entry)) return false;
    std::erase(entries, entry);
    TRY(write_installed(home, entries));
    return true;
}

}  // namespace varneth::mod_browser::installs
