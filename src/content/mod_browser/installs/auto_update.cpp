/*
 * Walks the installed-entry list of a game home and, for an entry with a newer index version, goes
 * through the same steps: copy the present file aside, record that copy, install, and on failure
 * put the copy back. The record list on disk is the state shared between passes and processes, and
 * the pid in a record tells whose update it belongs to. The copy must exist before its record, and
 * the record before the install, so an interruption leaves enough to undo. Leftover records are
 * settled at the start of a pass, before new updates are considered.
 */
#include "content/mod_browser/installs/auto_update.hpp"

#include <unistd.h>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "base/file_copy.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "content/mod_index/mod_index.hpp"
#include "game/instances/removal.hpp"
#include "mod_package/content/content_loader.hpp"
#include "mod_package/files/install_lock.hpp"
#include "mod_package/files/package_content.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/index/index_load.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::mod_browser::installs {

namespace fs = std::filesystem;
namespace index = mod_package::index;
using nlohmann::ordered_json;

namespace {

// Held for a whole pass, so two threads of this process can't interleave their reads and rewrites
// of the record list.
std::mutex s_pass_mutex;
// Makes temporary names unique within the process; together with the pid they differ between
// processes too.
std::atomic<std::uint64_t> s_replaced_counter{0};

// Relative to the home. Records store this prefix in their copy path, and read_replaced drops a
// record whose path doesn't begin with it.
constexpr std::string_view k_replaced_folder = "mod-browser/replaced";

// The id becomes the file name of the kept copy, so it may hold no slash, dot or other path
// character. "glass_pane2" passes; "Glass", "a-b" and an id of 65 characters don't.
bool is_registry_project_id(std::string_view id) {
    return !id.empty() && id.size() <= 64 && id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz_") == std::string_view::npos;
}

// The candidate version: a newer one of the same game for an entry the index installed.
index::Version const* auto_update_candidate(index::Index const& index, Entry const& entry, bool ported) {
    // These entries are turned away before the index is searched; null means there is nothing to
    // do for the entry, not that something failed.
    if (entry.source != SourceId::Varneth || std::string_view(entry.file).starts_with("varneth-native-mods") ||
        entry.kind == EntryKind::DataPack || ported) {
        return nullptr;
    }
    auto const* project = index::find_project(index, entry.project);
    if (!project || project->kind.value == index::PackageKind::NativeMod) {
        return nullptr;
    }
    auto const* offered = sources::installable_version(index, *project);
    if (!offered) return nullptr;
    // The installed version is looked up by its exact text; one the index no longer lists gives no
    // position to compare with, so it gets no update.
    auto installed = std::find_if(project->versions.begin(), project->versions.end(),
                                  [&](index::Version const& version) { return version.version == entry.version; });
    // Both pointers lie in project->versions, and an earlier place in that list counts as newer.
    // With the installed version at position 2, an offer at 0 or 1 is taken, while 2 or later is
    // not. A version for another game is refused even when it comes earlier.
    if (installed == project->versions.end() || offered >= &*installed || offered->game != installed->game) {
        return nullptr;
    }
    return offered;
}

// The labels of every content record a package defines ("block glass:pane"), in their
// order; a package without content files has none.
Result<std::vector<std::string>> content_ids(fs::path const& package) {
    // The content check takes the result of the layout check, so the layout has to pass first; a
    // failure of either is returned in place of labels.
    auto checked = TRY(mod_package::files::check_package_layout(package));
    auto content = TRY(mod_package::files::check_package_content(package, checked));
    std::vector<std::string> labels;
    mod_package::content::content_labels(content.loaded, labels);
    return labels;
}

// What the old package defines and the new one no longer does, sorted.
Result<std::vector<std::string>> removed_content_ids(fs::path const& old_package, fs::path const& new_package) {
    auto before = TRY(content_ids(old_package));
    auto after = TRY(content_ids(new_package));
    // set_difference needs both lists sorted, and it counts duplicates: {a, a, b} against {a}
    // would give {a, b}. Dropping repeats from the old list leaves {b}, the only label that is
    // really gone. Repeats in the new list do no harm.
    std::sort(before.begin(), before.end());
    before.erase(std::unique(before.begin(), before.end()), before.end());
    std::sort(after.begin(), after.end());
    std::vector<std::string> removed;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
    return removed;
}

// A code mod, or one that would drop content ids, waits: the sentence saying so.
Result<void> hold_back_check(fs::path const& home, Entry const& entry, index::Version const& candidate,
                             std::optional<std::string>& waiting, fs::path const& downloaded) {
    // Only a package replaced by a package is examined; for other files the install goes ahead
    // without a hold.
    if (!entry.file.ends_with(".vmod") || !candidate.file.name.ends_with(".vmod")) {
        return {};
    }
    auto fresh = TRY(mod_package::files::check_package_layout(downloaded));
    auto old_path = home / entry.file;
    std::error_code error;
    // A path outside the content folders is treated as having no old file, so it is never opened.
    // Then only the new package's code decides.
    bool old_exists = is_content_folder(entry.file) && fs::exists(old_path, error);
    bool code = fresh.manifest.wasm.has_value();
    if (old_exists) {
        auto old = TRY(mod_package::files::check_package_layout(old_path));
        // Code in either package is enough to wait, so an update that adds code waits just as one
        // that removes it does. Content ids are compared only when neither has any.
        code = code || old.manifest.wasm.has_value();
        if (!code) {
            auto removed = TRY(removed_content_ids(old_path, downloaded));
            if (removed.empty()) return {};
            waiting = i18n::tr_with("{title} {version} waits for you: it no longer has {ids}, which your worlds may "
                                    "use. Update it on the Mods page when you're ready.",
                                    {{"title", entry.title}, {"version", candidate.version}, {"ids", fmt::format("{}", fmt::join(removed, ", "))}});
            // The sentence goes out twice: the failure stops the install, and the filled waiting
            // lets the caller report a held-back update apart from a real error.
            return fail("{}", *waiting);
        }
    } else if (!code) {
        return {};
    }
    waiting = i18n::tr_with("{title} {version} waits for you: code mods update only when you choose to update them.",
                            {{"title", entry.title}, {"version", candidate.version}});
    return fail("{}", *waiting);
}

// The three keys are the ones read_replaced requires; a record lacking one of them makes it
// discard the list.
ordered_json kept_json(Kept const& kept) {
    return ordered_json{{"entry", installed_entry_json(kept.entry)}, {"copy", kept.copy}, {"pid", kept.pid}};
}

// True once the entry shows another version whose file matches its checksum.
bool update_verified(fs::path const& home, Kept const& record) {
    // The first entry of the same project decides. An unchanged version means the install never
    // reached the entry list, so the kept copy is still needed.
    for (auto const& entry : read_installed(home)) {
        if (entry.source != SourceId::Varneth || entry.project != record.entry.project) continue;
        if (entry.version == record.entry.version || !is_content_folder(entry.file)) return false;
        auto digest = base::file_digest_hex(base::DigestKind::Sha256, home / entry.file);
        // The first 8 characters are the "SHA-256:" label and the rest is the hex digest, compared
        // without regard to case. An unreadable file or a checksum of another kind counts as not
        // verified.
        return digest && entry.checksum.starts_with("SHA-256:") &&
               base::equal_ignoring_ascii_case(*digest, entry.checksum.substr(8));
    }
    return false;
}

Result<void> restore_replaced(fs::path const& home, Kept const& record) {
    if (!is_content_folder(record.entry.file)) {
        return fail("{} is outside the game folder", record.entry.file);
    }
    auto target = home / record.entry.file;
    // A full disk is told of the file being put back, an unreadable copy of the copy.
    auto copied = base::copy_file_replacing(home / record.copy, target, {.follow = base::FollowLinks::Yes});
    // The file comes back before anything else is touched. If that fails, the entry list and the
    // newer file stay as they are, and the record can be tried again.
    if (!copied) {
        return fail(std::move(copied.error().text));
    }
    std::error_code error;
    auto entries = read_installed(home);
    for (auto const& entry : entries) {
        // An update may have been stored under another file name. Leaving that file would put two
        // versions of the project in the home, so it goes, unless its name is the one just
        // restored.
        if (entry.source == SourceId::Varneth && entry.project == record.entry.project && entry.file != record.entry.file &&
            is_content_folder(entry.file)) {
            fs::remove(home / entry.file, error);
        }
    }
    // All entries of the project are dropped before the old one is added, so exactly one remains
    // even if the interrupted install had added a second.
    std::erase_if(entries, [&](Entry const& entry) {
        return entry.source == SourceId::Varneth && entry.project == record.entry.project;
    });
    entries.push_back(record.entry);
    return write_installed(home, entries);
}

// Called once an update is verified or undone, since the copy is deleted for good. Records are
// matched by project, which is enough because a new record replaces any earlier one of its
// project.
void forget_record(fs::path const& home, Kept const& record) {
    std::error_code ignored;
    fs::remove(home / record.copy, ignored);
    auto records = read_replaced(home);
    std::erase_if(records, [&](Kept const& one) { return one.entry.project == record.entry.project; });
    (void)write_replaced(home, records);
}

// Records left by other processes (or by a failed restore) are verified or undone.
void recover_replaced(fs::path const& home) {
    auto pid = static_cast<std::uint32_t>(::getpid());
    for (auto const& record : read_replaced(home)) {
        // A record with this process's own pid is left alone: its update was installed in this run
        // and is verified by a later process.
        if (record.pid == pid) continue;
        // Restoring is tried only when verification fails. If both fail the record and its copy
        // stay, and a later pass tries again.
        if (update_verified(home, record) || restore_replaced(home, record)) {
            forget_record(home, record);
        }
    }
}

}  // namespace

std::vector<Kept> read_replaced(fs::path const& home) {
    // A missing, unreadable or unparsable file reads as no records. One malformed record empties
    // the whole list, while a record with only an unacceptable copy path is skipped by itself.
    std::vector<Kept> records;
    auto text = base::read_whole_file(home / "mod-browser" / "replaced.json");
    if (!text) return records;
    auto json = base::parse_json(*text);
    if (!json || !json->is_array()) return records;
    for (auto const& value : *json) {
        if (!value.is_object() || !value.contains("entry") || !value.contains("copy") || !value.contains("pid")) {
            return {};
        }
        auto entry = read_installed_entry(value["entry"]);
        // A pid past 32 bits is no process of this system: cut down, it could name this one.
        if (!entry || !value["copy"].is_string() || !value["pid"].is_number_unsigned() ||
            value["pid"].get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
            return {};
        }
        Kept kept{*entry, value["copy"].get<std::string>(), value["pid"].get<std::uint32_t>()};
        auto prefix = std::string(k_replaced_folder) + "/";
        // The path comes from a file on disk and is later copied from and deleted, so it must be
        // the prefix plus one file name that plain_file_name returns unchanged.
        if (!kept.copy.starts_with(prefix) || !downloads::plain_file_name(kept.copy.substr(prefix.size())) ||
            *downloads::plain_file_name(kept.copy.substr(prefix.size())) != kept.copy.substr(prefix.size())) {
            continue;
        }
        records.push_back(std::move(kept));
    }
    return records;
}

Result<void> write_replaced(fs::path const& home, std::vector<Kept> const& records) {
    auto path = home / "mod-browser" / "replaced.json";
    std::error_code error;
    // No records means no file. A failed removal isn't reported.
    if (records.empty()) {
        fs::remove(path, error);
        return {};
    }
    fs::create_directories(path.parent_path(), error);
    if (error) return fail("{}", error.message());
    auto array = ordered_json::array();
    for (auto const& record : records) array.push_back(kept_json(record));
    // Two writes by process 4321 use ".replaced.4321-0.part" and ".replaced.4321-1.part", so
    // neither can overwrite the other's unfinished file.
    auto temp_name = fmt::format(".replaced.{}-{}.part", ::getpid(), s_replaced_counter++);
    if (auto written = base::write_file_atomic(path, array.dump(2), {.temp_name = temp_name}); !written) {
        fs::remove(path.parent_path() / temp_name, error);
        return fail("{}", written.error());
    }
    return {};
}

bool is_ported_pack_home(fs::path const& home) {
    // Both signs are needed, the folder name and a parent pack.json that parses; what the JSON
    // says is not looked at.
    if (home.filename() != "home") return false;
    auto text = base::read_whole_file(home.parent_path() / "pack.json");
    return text && base::parse_json(*text).has_value();
}

std::optional<AutoUpdateResult> auto_update_home(fs::path const& home, bool enabled, bool ported,
                                                 ProjectProgress const& progress, ShaderApiOf const& shader_api) {
    std::lock_guard pass(s_pass_mutex);
    // Runs before the enabled check, so an update interrupted earlier is settled even after
    // updates were switched off.
    recover_replaced(home);
    if (!enabled) return std::nullopt;
    // Nothing from the registry here: no reason to reach for the index before a game.
    auto installed = read_installed(home);
    if (std::none_of(installed.begin(), installed.end(),
                     [](Entry const& entry) { return entry.source == SourceId::Varneth; })) {
        return AutoUpdateResult{};
    }
    auto loaded = mod_index::load_mod_index();
    if (!loaded) return std::nullopt;
    // A reference into loaded, as are the project and candidate pointers taken from it below;
    // loaded has to live until the pass ends.
    auto const& index = **loaded;
    // The thread's previous interface comes back when the pass ends, by any way out.
    std::optional<shader_packs::ShaderApiScope> shader_scope;
    if (shader_api) shader_scope.emplace(home, [&] { return shader_api(home); });
    AutoUpdateResult result;
    auto guard = instances::hold_instance_content(home);
    // Without the hold on the home's content nothing is changed, and the pass ends with that one
    // failure.
    if (!guard) {
        result.failed.push_back(guard.error());
        return result;
    }
    // Repeated now that the content is held, because the records may have changed while the index
    // was loading.
    recover_replaced(home);
    std::set<std::string> kept_projects;
    // What is still recorded is either this process's own earlier update or one that couldn't be
    // undone. Updating such a project again would overwrite its only kept copy, so it is skipped.
    for (auto const& record : read_replaced(home)) kept_projects.insert(record.entry.project);
    for (auto const& seen : read_installed(home)) {
        if (kept_projects.contains(seen.project)) continue;
        auto const* candidate = auto_update_candidate(index, seen, ported);
        if (!candidate) continue;
        auto const* project = index::find_project(index, seen.project);
        auto report_failure = [&](std::string const& error) {
            result.failed.push_back(
                i18n::tr_with("{title} wasn't updated: {error}", {{"title", project->name}, {"error", error}}));
        };
        // The entry as it stands under the lock; a change since the first look means no update.
        auto now = read_installed(home);
        auto current = std::find_if(now.begin(), now.end(), [&](Entry const& entry) {
            return entry.source == SourceId::Varneth && entry.project == seen.project;
        });
        // The loop walks a list read before it began, and earlier rounds change the list on disk.
        // An entry that has gone or moved to another version is passed over without a message.
        if (current == now.end() || current->version != seen.version) continue;
        if (progress) progress(project->name);
        std::optional<Kept> saved;
        // Only a regular file in a content folder gets a kept copy. For anything else saved stays
        // empty and a failed install has nothing to restore.
        if (is_content_folder(seen.file) && fs::is_regular_file(home / seen.file)) {
            if (!is_registry_project_id(seen.project)) {
                report_failure(fmt::format("invalid registry project id {}", base::quoted_text(seen.project)));
                continue;
            }
            std::error_code error;
            fs::create_directories(home / k_replaced_folder, error);
            if (error) {
                report_failure(error.message());
                continue;
            }
            Kept record{seen, fmt::format("{}/{}", k_replaced_folder, seen.project), static_cast<std::uint32_t>(::getpid())};
            // The copy is finished before a record names it, so a record never points at a
            // half-written file. A failure here skips the project with its installed file
            // untouched.
            auto copied = base::copy_file_replacing(home / seen.file, home / record.copy, {.follow = base::FollowLinks::Yes});
            if (!copied) {
                report_failure(copied.error().text);
                continue;
            }
            auto records = read_replaced(home);
            std::erase_if(records, [&](Kept const& one) { return one.entry.project == seen.project; });
            records.push_back(record);
            // Without a stored record a later process couldn't undo an interruption, so the update
            // isn't started.
            if (auto written = write_replaced(home, records); !written) {
                report_failure(written.error());
                continue;
            }
            saved = record;
        }
        std::optional<std::string> waiting;
        // The hold-back check is handed the downloaded package and compares it with the file the
        // entry names.
        auto installed = install_index_version(
            index, *project, *candidate, home,
            [&](fs::path const& downloaded) { return hold_back_check(home, seen, *candidate, waiting, downloaded); },
            {});
        // The record and copy are kept on success too. Later passes of this process skip the
        // project, and another process verifies the update and clears them.
        if (installed) {
            result.updated.push_back(fmt::format("{} {}", project->name, candidate->version));
            continue;
        }
        auto error = installed.error();
        if (saved) {
            // A failed install may still have replaced the file and its entry. If the two agree
            // the new version stays; otherwise the old one is put back.
            if (update_verified(home, *saved)) {
                forget_record(home, *saved);
            } else if (auto restored = restore_replaced(home, *saved); restored) {
                forget_record(home, *saved);
            } else {
                auto records = read_replaced(home);
                for (auto& record : records) {
                    // Pid 0 is not this process's, so recover_replaced no longer skips the record
                    // and the next pass here retries the restore.
                    if (record.entry.project == saved->entry.project) record.pid = 0;
                }
                (void)write_replaced(home, records);
                error = fmt::format("{}; restore failed: {}", error, restored.error());
            }
        }
        // A held-back update also arrives as a failed install; it is listed as waiting, with its
        // own sentence and not the error.
        if (waiting) {
            result.waiting.push_back(*waiting);
        } else {
            report_failure(error);
        }
    }
    return result;
}

std::vector<std::string> auto_update_report(AutoUpdateResult const& result) {
    std::vector<std::string> messages;
    if (!result.updated.empty()) {
        std::string list;
        // The separator goes before all but the first, so two updates read "Glass 1.2, Lamps 2.0".
        for (auto const& one : result.updated) list += (list.empty() ? "" : ", ") + one;
        messages.push_back(i18n::tr_with("Updated automatically: {list}.", {{"list", list}}));
    }
    messages.insert(messages.end(), result.waiting.begin(), result.waiting.end());
    messages.insert(messages.end(), result.failed.begin(), result.failed.end());
    return messages;
}

std::vector<std::string> auto_update_instance_mods(instances::Instance const& instance, bool enabled,
                                                   ProjectProgress const& progress, ShaderApiOf const& shader_api) {
    // The version prefix is tested as well as the home's layout, which is_ported_pack_home checks
    // below; a match here returns before the home is read.
    if (instance.java || (instance.version && (instance.version->starts_with("pack:") ||
                                               instance.version->starts_with("port:")))) {
        return {};
    }
    auto result = auto_update_home(instance.home, enabled, is_ported_pack_home(instance.home), progress, shader_api);
    // No result and an empty result look the same to the caller: no sentences.
    return result ? auto_update_report(*result) : std::vector<std::string>{};
}

void refresh_mod_index_async(fs::path const& home) {
    auto entries = read_installed(home);
    // A home with nothing from the index has nothing to take down, so neither the stored copy nor
    // a thread is needed.
    if (std::none_of(entries.begin(), entries.end(),
                     [](Entry const& entry) { return entry.source == SourceId::Varneth; })) {
        return;
    }
    // The stored copy first, without the network, so a take-down already known holds
    // for this start.
    auto stored = base::read_whole_file(mod_index::stored_index_path(data_location::varneth_home()));
    if (stored) {
        // A stored copy that doesn't load is passed over silently; the thread below still tries
        // for a fresh index.
        if (auto copy = index::load_index(*stored, sources::index_is_local())) {
            for (auto const& line : apply_index_takedowns(*copy, home)) {
                fmt::print(stderr, "{}\n", line);
            }
        }
    }
    // The home is captured by value because the detached thread outlives this call and its
    // reference. Nobody waits for the thread, and what it takes down isn't printed.
    std::thread([home] {
        if (auto index = mod_index::load_mod_index()) {
            (void)apply_index_takedowns(**index, home);
        }
    }).detach();
}

}  // namespace varneth::mod_browser::installs
