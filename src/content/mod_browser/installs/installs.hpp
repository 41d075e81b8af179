// Installing content from a source into a home, keeping it up to date, switching it on
// and off and removing it. A home is Varneth's data folder, a Varneth instance's home
// (resource packs, shader packs and Varneth's own mods), or a Minecraft: Java Edition
// instance's game folder (mods, resource packs, as they are). Every change runs under
// the home's install lock from its first read of `mod-browser.json` to its last write,
// and every file comes through the verified downloads.
// An install that fails part-way keeps the items already installed and recorded; the
// failing item leaves no new entry. A replaced file goes only after the list that no
// longer names it is written.
// Thread rule: blocks its worker thread (network and disk); any thread may call.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "game/instances/instance_records.hpp"
#include "game/loaders/loader_versions.hpp"

namespace varneth::mod_browser::installs {

using sources::ContentSource;
using sources::ProjectKind;
using sources::SourceProject;
using sources::SourceVersion;

// Where an install stands among the files it fetches: the index of the current one,
// from 0, and their count. An install of one file is at 0 of 1.
struct FilePlace {
    std::size_t index = 0;
    std::size_t count = 1;
};

// A label ("{title} {number}"), the fraction of that file fetched so far, and the
// file's place among the install's files.
using Progress = std::function<void(std::string const& label, float fraction, FilePlace place)>;

struct PlanItem {
    SourceProject project;
    SourceVersion version;
    bool dependency = false;
};

// ---- Varneth homes: resource packs and shader packs -------------------------------------

// The version to install, or "{pack} can't be installed from here: {why}" for the
// first blocked one, else "{pack} has no version Varneth runs.".
Result<SourceVersion> pick_pack_version(SourceProject const& project, std::vector<SourceVersion> const& versions,
                                        bool wide);

// The pack and its required packs, each once, dependencies first; at most four levels
// below the pack.
Result<std::vector<PlanItem>> plan_pack(ContentSource const& source, SourceProject const& project, bool wide);

// A pack's install as it would go, for the player to review first: the items of
// `plan_pack` (the requested pack last), what the pack's fit says of it (none, a note
// or a refusal, `fit`), and whether a resource pack among them has an optional Java
// mod, whose features Varneth won't have; the note then ends with
// `optional_java_mods_note`.
struct PackPlan {
    sources::VersionFit fit;
    std::optional<std::string> note;
    std::vector<PlanItem> items;
    bool optional_java_mods = false;
};

// "Features that use optional Java mods may be missing in Varneth." (translated).
std::string optional_java_mods_note();

// Plans the pack's install from its versions; the first failing optional-dependency
// check fails the plan.
Result<PackPlan> plan_pack_install(ContentSource const& source, SourceProject const& project,
                                   std::vector<SourceVersion> const& versions, bool wide);

// Whether an optional dependency of a version is a Java mod (a mod tagged "fabric",
// "forge", "quilt" or "neoforge"): a bare jar is; a version id is asked of Modrinth for
// its project ("Modrinth did not identify the project for an optional dependency."
// when it names none), and the project of `source`. One that names nothing is not.
Result<bool> optional_dependency_is_java_mod(sources::OptionalDependency const& dependency,
                                             ContentSource const& source);

// The record the browser keeps of a version's file it put at `relative` in a home: the
// project's and the version's names, the file's strongest listed digest. An install
// writes it, and so does an import of a pack whose file came from that version.
Entry installed_entry(SourceProject const& project, SourceVersion const& version, sources::SourceFile const& file,
                      std::string relative, bool dependency);

// Installs each item into its folder of the home and records it. An item recorded at
// the same version is left as it is while its file (or its ".disabled" twin) is there,
// and fetched again once both are gone.
using FolderOfKind = std::function<Result<std::string>(ProjectKind)>;
Result<std::vector<Entry>> install_plan(ContentSource const& source, std::vector<PlanItem> const& items,
                                                 std::filesystem::path const& home, FolderOfKind const& folder_of_kind,
                                                 Progress const& progress);

// A pack and what it needs into a Varneth home. A Java mod is carried over into a
// package of its own; a modpack is imported, not installed.
Result<std::vector<Entry>> install_pack(ContentSource const& source, SourceProject const& project, bool wide,
                                                 std::filesystem::path const& home, Progress const& progress);

// The reviewed plan's items into their pack folders of the home; the note goes.
Result<std::vector<Entry>> install_reviewed_plan(ContentSource const& source, PackPlan const& plan,
                                                          std::filesystem::path const& home, Progress const& progress);

// Asked before an update that leaves features out, with the version it would install
// and the warning; true goes on.
using UpdateReview = std::function<bool(SourceVersion const& version, std::string const& warning)>;

// Updates an installed Modrinth resource pack to its newest version with what it needs:
// empty when it is up to date. The network work and the review come first, without the
// install lock; under the lock the list is read again, and an entry changed meanwhile
// gives "The installed pack changed while this update was being checked.". A review
// that says no gives "Update canceled.".
Result<std::vector<Entry>> update_pack(ContentSource const& source, Entry const& entry,
                                                std::filesystem::path const& home, UpdateReview const& review,
                                                Progress const& progress);

// The installed entry's newest fitting version when it differs from the installed one.
Result<std::optional<SourceVersion>> check_pack_update(ContentSource const& source, Entry const& entry);

// Downloads the modpack's newest file into `destination` for its import.
Result<std::filesystem::path> fetch_modpack(ContentSource const& source, SourceProject const& project,
                                            std::filesystem::path const& destination, Progress const& progress);

// ---- Varneth's own index --------------------------------------------------------------

// An extra check of a downloaded index file, after the index's own checks passed.
using DownloadCheck = std::function<Result<void>(std::filesystem::path const& downloaded)>;

// One version of an index project into the home: downloaded into
// `mod-browser/downloads`, checked against the index (size, SHA-256, withdrawal,
// signature, kind, identity) and `check`, moved to its place and recorded; a failure
// leaves the home as it was. The version already in place comes back unchanged.
Result<Entry> install_index_version(mod_package::index::Index const& index,
                                             mod_package::index::Project const& project,
                                             mod_package::index::Version const& version, std::filesystem::path const& home,
                                             DownloadCheck const& check, Progress const& progress);

// The version of an index project to install: the first for the played game that is
// not taken down, asks for nothing this build doesn't know and, for a shader, is made
// for a shader API the thread's game serves. None fitting: why, the shader API first,
// then the earlier mod system, then a take-down, else that no version is for the game.
Result<mod_package::index::Version const*> pick_index_version(mod_package::index::Index const& index,
                                                              mod_package::index::Project const& project);

// `install_index_version` with no extra check, then a mod selected in `varneth-mods.txt`.
Result<Entry> install_and_select(mod_package::index::Index const& index,
                                          mod_package::index::Project const& project,
                                          mod_package::index::Version const& version, std::filesystem::path const& home,
                                          Progress const& progress);

// A data pack of the index downloaded into `destination` and checked; its path and
// version. Putting it into a world is the world code's.
Result<std::pair<std::filesystem::path, std::string>> fetch_index_datapack(SourceProject const& project,
                                                                           std::filesystem::path const& destination,
                                                                           Progress const& progress);

// The project's installable version, installed and, for a mod, selected in
// `varneth-mods.txt`.
Result<Entry> install_index_project(SourceProject const& project, std::filesystem::path const& home,
                                             Progress const& progress);

// Switches off the home's registry mods whose file the index has taken down, and asks
// for the removal of such packs: one sentence each. A lock that can't be taken writes
// "Cannot lock mod browser in {home}: {error}" on standard error and gives none.
std::vector<std::string> apply_index_takedowns(mod_package::index::Index const& index, std::filesystem::path const& home);

// The installed list's checksum digest of a registry entry ("SHA-256:" dropped).
std::string entry_sha256(Entry const& entry);

// A modpack of Varneth's index installed as a profile of its own in
// `varneth-packs/{id}`: the pack file checked against the index, each of its mods
// installed into the profile's home checked against the digest the pack pins, then the
// pack's overrides. Nothing is left of a pack whose install failed.
struct RegistryPack {
    std::string pack;
    std::string title;
    std::string version;
    std::vector<std::string> mods;
    std::filesystem::path folder;
};
Result<RegistryPack> install_mod_content(SourceProject const& project, std::filesystem::path const& varneth_home,
                                         Progress const& progress);

// ---- Minecraft: Java Edition instances --------------------------------------------------

// "mods" (with a loader), "resourcepacks", or the sentence why the kind has no place.
Result<std::string> java_content_folder(instances::JavaGame const& game, ProjectKind kind);

// The project and its required projects, made for the instance's version and loader.
Result<std::vector<PlanItem>> plan_java_install(ContentSource const& source, instances::JavaGame const& game,
                                                SourceProject const& project);

// The first version that fits what the instance can install, never a blocked one or
// one without files: a mod lists the game version and the target's loader (a Quilt
// target takes a Fabric build when no Quilt build fits; no loader, no mod); other kinds
// list the game version and "minecraft".
std::optional<SourceVersion> pick_compatible_version(loaders::ContentTarget const& target, ProjectKind kind,
                                                     std::vector<SourceVersion> const& versions);

// What the player chose to narrow a search by; the terminal chooses nothing.
struct SearchChoices {
    std::vector<std::string> categories;
    sources::SearchSide side = sources::SearchSide::Any;
    std::optional<sources::SortOrder> sort;
};

// The search the browser starts for an instance: the trimmed text, the instance's game
// version, its loader for mods only, the chosen categories, side and sort (no sort:
// relevance with a text, downloads without), the first page of 20, everything shown
// for resource packs (so modded packs aren't left out).
sources::SearchQuery java_search_query(loaders::ContentTarget const& target, std::string_view text, ProjectKind kind,
                                       SearchChoices const& choices);

// Plans and installs into the game folder; a mod that was switched off stays off.
Result<std::vector<Entry>> install_java_content(ContentSource const& source, instances::JavaGame const& game,
                                                         SourceProject const& project, std::filesystem::path const& home,
                                                         Progress const& progress);

// The version `pick_compatible_version` takes for the entry's project, when it is not
// the installed one; none when nothing fits or it is up to date. The source's failures
// unchanged.
Result<std::optional<SourceVersion>> find_update(ContentSource const& source, loaders::ContentTarget const& target,
                                                 Entry const& entry);

// ---- Switching and removal --------------------------------------------------------------

// Renames a Java instance's mod to "{file}.disabled" (off) or back (on). Neither name
// there: "{title}'s file {file} is gone: install it again, or remove it.".
Result<void> set_content_enabled(std::filesystem::path const& home, Entry const& entry, bool enabled);

// Removes the entry named by `name` (its project or slug) with its file and twin.
Result<Entry> remove_java_content(std::filesystem::path const& home, std::string const& name);

// Removes the entry from a Varneth home: its file, or a carried mod's folder, and its
// key in `varneth-mods.txt`.
Result<Entry> remove_installed(std::filesystem::path const& home, std::string const& name);

// The other Modrinth entries of the list whose installed version requires the entry's
// project, as Modrinth lists that version (one question per entry, in list order). A
// version Modrinth can't tell of is passed over, and no connection ends the questions:
// the answer is what is known to need it.
std::vector<Entry> installed_requirers(std::vector<Entry> const& entries, Entry const& entry);

// Drops from the home's list, under its install lock, every entry equal in all its
// fields to `entry` while that entry's file is gone (neither the file nor its
// ".disabled" twin is there): true. False, writing nothing, when no entry equals it
// any more or its file is back: the list changed since it was read. A home that is no
// folder gives false; the lock's or the write's failure its sentence.
Result<bool> forget_missing_entry(std::filesystem::path const& home, Entry const& entry);

}  // namespace varneth::mod_browser::installs
