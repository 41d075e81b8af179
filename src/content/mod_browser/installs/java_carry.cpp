/*
 * Turns a Java mod project into an installed, recorded package. install_carried_mod starts a Run
 * that carry_java_mod passes down its recursion. For each project, pick_and_check chooses a
 * version and check_file leaves its record and carried package in a folder named by check_key.
 * carry_java_mod then works from that folder: dependencies go in first, the package is copied to a
 * staging folder and renamed into place, the mods list is changed, and the installed entries are
 * rewritten last. Both folders are built beside their final place, so a half-made one never bears
 * the final name.
 */
#include "content/mod_browser/installs/java_carry.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <set>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "content/mod_browser/downloads/downloads.hpp"
#include "content/mod_browser/install_texts.hpp"
#include "content/port/runs/port_runs.hpp"
#include "mod_package/files/package_roots.hpp"
#include "mod_package/manifest/entry_name.hpp"
#include "mod_package/manifest/manifest.hpp"
#include "content/port/pipeline/java_check.hpp"

namespace varneth::mod_browser::installs {

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using port_pack::Check;
using port_pack::Verdict;

// The requested mod is depth 0, so its requirements are carried at depths 1, 2 and 3. A mod at
// depth 3 is installed without its own requirements being looked at.
constexpr int k_deepest_carry = 3;

fs::path checks_folder(fs::path const& home) { return home / "mod-browser" / "checks-1"; }

// A mod id as a Java mod may have it (hyphens too, as the carry keeps them) that is
// safe as one folder name under `varneth-mods`.
bool is_folder_mod_id(std::string_view id) {
    // Only a copy has its hyphens swapped, so "my-mod" is judged as "my_mod". The leading hyphen
    // and the device names are tested on the id as it stands, since that is what becomes the
    // folder name.
    std::string plain(id);
    std::replace(plain.begin(), plain.end(), '-', '_');
    return !id.starts_with('-') && mod_package::manifest::is_valid_mod_id(plain) &&
           !mod_package::manifest::is_windows_device_name(id);
}

// A stored check that doesn't read whole counts as none: the jar is checked again.
std::optional<Check> read_check(fs::path const& file) {
    auto check = port_pack::load_check_json(file);
    if (!check) return std::nullopt;
    // The id names a folder of the home: a record that names none fit for that is no check.
    if (!is_folder_mod_id(check->mod_id)) return std::nullopt;
    return std::move(*check);
}

// A refusal of an id the carry once couldn't take, before it learned to: checked again.
bool outdated(Check const& check) {
    // Both ends of the stored sentence must match to the letter, with any id between them. A
    // refusal worded otherwise stays valid and is served from the kept check.
    constexpr std::string_view prefix = "Can't be carried over: mod id ";
    constexpr std::string_view suffix = " is not [a-z0-9_]{1,64}: rename it before carrying over";
    return check.verdict == Verdict::No && check.summary.starts_with(prefix) && check.summary.ends_with(suffix);
}

void remove_quietly(fs::path const& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// The version must have at least one file, which pick_and_check makes sure of. The check and the
// install both choose through here: the digest of this file names the folder the package is copied
// from, so the two must agree.
sources::SourceFile const& file_to_check(SourceVersion const& version) {
    auto primary = std::find_if(version.files.begin(), version.files.end(),
                                [](sources::SourceFile const& file) { return file.primary; });
    return primary != version.files.end() ? *primary : version.files.front();
}

bool shares_any(std::vector<std::string> const& a, std::vector<std::string> const& b) {
    return std::any_of(a.begin(), a.end(), [&](auto const& one) { return std::find(b.begin(), b.end(), one) != b.end(); });
}

// The project's entry when there is one, or why the carried package can't go in.
Result<std::optional<Entry>> pre_check(fs::path const& home, SourceProject const& project, Check const& check) {
    auto file = "varneth-mods/" + check.mod_id;
    // Converted by number, so the two source enums must keep the same values in the same order.
    // The entry written at the end of carry_java_mod relies on this too.
    auto source = static_cast<SourceId>(static_cast<int>(project.source));
    std::optional<Entry> own;
    for (auto const& entry : read_installed(home)) {
        // The project's own entry is set aside before the conflict test, or an update would clash
        // with the version it replaces.
        if (entry.source == source && entry.project == project.id) {
            own = entry;
            continue;
        }
        if (entry.kind == EntryKind::Mod && (entry.file == file || shares_any(entry.namespaces, check.namespaces))) {
            return fail("{} shares its id or namespace with {}, installed already: remove one first.", project.title,
                        entry.title);
        }
    }
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling link counts as taken. So does a
    // path whose state can't be read, as only a plain "not found" leaves the place free.
    if (fs::symlink_status(home / file, error).type() != fs::file_type::not_found && (!own || own->file != file)) {
        return fail("{} is already there and wasn't installed by the browser: move it away first.",
                    (home / file).string());
    }
    // A package installed some other way may declare the same mod id under another name.
    for (auto const* folder : {"varneth-mods", "varneth-native-mods"}) {
        for (auto const& path : mod_package::files::list_package_folder(home / folder)) {
            // Both places that belong to this project are passed over: the new one, shown above to
            // be free or its own, and the one its earlier version used under another id.
            if (path == home / file || (own && path == home / own->file)) continue;
            auto text = mod_package::files::package_manifest_text(path);
            if (!text) continue;
            auto manifest = mod_package::manifest::manifest_from_text(*text);
            if (manifest && manifest->id == check.mod_id) {
                return fail("Another mod already uses the id {} ({}): remove it first to install {}.", check.mod_id,
                            path.string(), project.title);
            }
        }
    }
    return own;
}

// State shared by one whole install. The source is held by reference and must outlive it.
// `installed` fills as each mod is finished, so requirements come before the mod that needs them.
struct Run {
    ContentSource const& source;
    bool wide;
    fs::path home;
    Progress progress;
    std::vector<Entry> installed;
    std::set<std::string> seen;
};

Result<void> carry_java_mod(Run& run, SourceProject const& project, bool as_dependency, int depth) {
    // Marked before its dependencies, so that a mod they require back is carried once.
    if (!run.seen.insert(project.id).second) {
        return {};
    }
    auto picked = TRY(pick_and_check(run.source, project, run.wide, run.home, run.progress));
    auto const& check = picked.check;
    if (check.verdict == Verdict::No) {
        return fail("{} doesn't run in Varneth: {}", project.title, check.summary);
    }
    // Asked before the dependencies so that a conflict stops the install while nothing has been
    // changed for it. The entry it returns isn't used here.
    TRY(pre_check(run.home, project, check));
    std::vector<std::string> needs;
    if (depth < k_deepest_carry) {
        for (auto const& required : picked.version.required) {
            auto needed = run.source.project(required);
            // A requirement that can't be looked up, or that isn't a mod, is passed over without a
            // note.
            if (!needed || needed->kind != ProjectKind::Mod) continue;
            auto carried = carry_java_mod(run, *needed, true, depth + 1);
            // A failed requirement doesn't stop the mod that needs it. Only the requested mod
            // collects the reasons, which end up in its entry's `skipped`; a failure further down
            // is not passed up.
            if (!carried && !as_dependency) needs.push_back(fmt::format("needs {}: {}", needed->title, carried.error()));
        }
    }
    // Asked again because the dependencies just carried may have taken the id or a namespace, and
    // because the project's entry is needed as it stands now.
    auto earlier = TRY(pre_check(run.home, project, check));
    if (run.progress) run.progress("Installing " + project.title, 1.0f, {});
    auto file = "varneth-mods/" + check.mod_id;
    auto folder = run.home / "varneth-mods";
    auto staging = folder / ("." + check.mod_id + ".part");
    remove_quietly(staging);
    std::error_code error;
    fs::create_directories(staging, error);
    if (!error) {
        // The key is there for certain, as check_file fails without one. The package is copied,
        // not moved, so the kept check can serve a later install without another download.
        fs::copy(checks_folder(run.home) / *check_key(file_to_check(picked.version)) / "carry", staging,
                 fs::copy_options::recursive, error);
    }
    if (error) {
        remove_quietly(staging);
        return fail("{}: {}", staging.string(), error.message());
    }
    // The earlier package goes only once the new copy is complete, so a failed download or copy
    // leaves it in place. It has to go before the rename, which can't replace a folder that holds
    // files. If the id changed, the old key also leaves the mods list.
    if (earlier && is_content_folder(earlier->file)) {
        remove_quietly(run.home / earlier->file);
        if (earlier->file != file) {
            if (auto key = mod_key_from_install_path(*earlier)) {
                TRY(set_in_mods_list(run.home, *key, ModsListChange::Remove));
            }
        }
    }
    fs::rename(staging, run.home / file, error);
    if (error) {
        return fail("{}: {}", (run.home / file).string(), error.message());
    }
    TRY(set_in_mods_list(run.home, check.mod_id, ModsListChange::Add));
    auto const& checked = file_to_check(picked.version);
    Entry entry;
    entry.source = static_cast<SourceId>(static_cast<int>(project.source));
    entry.project = project.id;
    entry.slug = project.slug;
    entry.title = project.title;
    entry.kind = EntryKind::Mod;
    entry.version = picked.version.id;
    entry.number = picked.version.version_number;
    entry.file = file;
    entry.checksum = downloads::checksum_text(checked).value_or("");
    entry.page = project.page_url;
    // Marked as a dependency only if it came in as one and no earlier entry says otherwise. A mod
    // the user installed directly keeps false when another mod requires it later, and a former
    // dependency turns false once it is requested itself.
    entry.dependency = as_dependency && (!earlier || earlier->dependency);
    entry.verdict = std::string(verdict_word(check.verdict));
    entry.skipped = check.skipped;
    entry.skipped.insert(entry.skipped.end(), needs.begin(), needs.end());
    entry.namespaces = check.namespaces;
    // Read afresh, since the recursive calls have written their own entries meanwhile and an older
    // list would drop them. Erasing by source and project keeps one entry per project.
    auto entries = read_installed(run.home);
    std::erase_if(entries, [&](Entry const& one) {
        return one.source == entry.source && one.project == entry.project;
    });
    entries.push_back(entry);
    TRY(write_installed(run.home, entries));
    run.installed.push_back(std::move(entry));
    return {};
}

}  // namespace

std::string_view verdict_word(Verdict verdict) {
    switch (verdict) {
        case Verdict::Works: return "Works";
        case Verdict::Partly: return "Partly";
        case Verdict::No: return "Doesn't run";
    }
    return "";
}

std::optional<std::string> check_key(sources::SourceFile const& file) {
    // The first digest present decides: if it is malformed there is no key, even when a weaker one
    // would do. A SHA-512 of 128 characters is cut to 40, while a SHA-1 is used whole. Allowing
    // only lowercase hex keeps separators and dots out of the folder name.
    for (auto const* digest : {&file.sha512, &file.sha256, &file.sha1}) {
        if (!*digest) continue;
        if ((*digest)->size() < 32 ||
            (*digest)->find_first_not_of("0123456789abcdef") != std::string::npos) {
            return std::nullopt;
        }
        return (*digest)->substr(0, 40);
    }
    return std::nullopt;
}

std::optional<Check> cached_check(fs::path const& home, sources::SourceFile const& file) {
    auto key = check_key(file);
    if (!key) return std::nullopt;
    auto check = read_check(checks_folder(home) / *key / "check.json");
    if (!check || outdated(*check)) return std::nullopt;
    return check;
}

Result<Check> check_file(ContentSource const& source, fs::path const& home, sources::SourceFile const& file,
                              std::function<void(float)> const& checking) {
    auto key = check_key(file);
    if (!key) {
        return fail("Its source gives no checksum.");
    }
    // Looked up before the download, so a file with a valid record costs no network at all.
    if (auto kept = cached_check(home, file)) {
        return *kept;
    }
    auto checks = checks_folder(home);
    auto jar = TRY(source.download(file, checks / ".downloads", checking));
    auto folder = checks / *key;
    auto staging = checks / (*key + ".part");
    remove_quietly(staging);
    auto check = port::pipeline::check_java_mod(jar, staging);
    std::error_code error;
    // The jar is deleted whether or not the check succeeded. The error of this removal is not
    // looked at, and the rename below sets the variable anew.
    fs::remove(jar, error);
    if (!check) {
        remove_quietly(staging);
        return fail("{}", check.error());
    }
    // The same test read_check applies: a record kept with such an id would be turned down at each
    // reading.
    if (!is_folder_mod_id(check->mod_id)) {
        remove_quietly(staging);
        return fail("{} names its mod {}, which can't be a folder name.", file.filename, check->mod_id);
    }
    // A refused mod is never installed, so its carried files are dropped. The rest of the folder
    // stays, so that the refusal can be answered from the record next time.
    if (check->verdict == Verdict::No) {
        remove_quietly(staging / "carry");
        remove_quietly(staging / "outside");
    }
    // A folder may still be here from a record that was unreadable or outdated, and the rename
    // needs its place free.
    remove_quietly(folder);
    fs::rename(staging, folder, error);
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    return check;
}

Result<CheckedVersion> pick_and_check(ContentSource const& source, SourceProject const& project, bool wide,
                                      fs::path const& home, Progress const& progress) {
    auto versions = TRY(source.versions(project));
    auto picked = sources::pick_version(ProjectKind::Mod, versions, wide);
    if (!picked || picked->files.empty()) {
        // With nothing to pick, the first blocked version gives the reason; the general sentence
        // is used only when none is blocked.
        for (auto const& version : versions) {
            if (version.blocked) {
                return fail("{} can't be downloaded from here: {}", project.title, *version.blocked);
            }
        }
        return fail("{} has no Fabric, NeoForge or Forge version Varneth can port.", project.title);
    }
    auto checking = checking_progress(
        [&progress](std::string const& text, float fraction) {
            if (progress) progress(text, fraction, {});
        },
        project.title);
    auto check = TRY(check_file(source, home, file_to_check(*picked), checking));
    return CheckedVersion{*picked, std::move(check)};
}

Result<std::vector<Entry>> install_carried_mod(ContentSource const& source, SourceProject const& project, bool wide,
                                                   fs::path const& home, Progress const& progress) {
    // The two empty braces are `installed` and `seen`, so the order of Run's fields matters here.
    // If the requested mod fails, the error is returned without a list, though requirements
    // already carried stay installed and recorded.
    Run run{source, wide, home, progress, {}, {}};
    TRY(carry_java_mod(run, project, false, 0));
    return run.installed;
}

}  // namespace varneth::mod_browser::installs
