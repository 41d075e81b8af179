// The prepared client data of installed versions: where a version keeps the game data
// made from the player's Minecraft files, when that data counts as prepared, the
// short-lived answer the window draws from, whether the sounds are there, and reusing
// an installed sibling's prepared data for a version that pins the very same
// Minecraft files and prepares them the same way, filling in the data generator
// reports a prepared version lacks, and the steps that follow an install or import.
//
// Guarantees: nothing here starts a preparation or returns an error to its caller;
// every problem reads as "not prepared" or "nothing reused". A reused copy is built in
// a staging folder beside the target (named after the process and a counter) and moved
// into place by one rename, and never replaces data that a preparation finished
// meanwhile: what is at the target is first renamed aside, and put back when it turns
// out prepared. The bundle `varneth-data.bin` is never copied from a sibling.
// Thread rule: any thread. The prepared-status cache is behind one mutex, held only to
// look up, store or clear; readiness is computed outside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace varneth::versions {

// The Minecraft version a version folder was made for: `minecraft.version` of its
// `research-lock.json`; "26.3" when the file, the member or a text value is missing, or
// when the text is not one plain path component (empty, "." or "..", or holding a
// slash, a backslash or NUL).
std::string version_minecraft(std::filesystem::path const& version_folder);

// `.local/varneth-client/<version_minecraft>` of a version folder.
std::filesystem::path client_resources_dir(std::filesystem::path const& version_folder);

// The client resources folder of a version name (a native build's base's).
std::filesystem::path version_client_dir(std::string_view name);

// Prepared when `varneth-resources.json` parses and no `*.json` file directly in the
// folder is empty or unreadable. Never fails: any problem reads as false.
bool client_resources_ready(std::filesystem::path const& folder);

// `client_resources_ready` of the version's client folder, read from disk now; the
// answer replaces the cached one of the version (the name's own folder is the key).
bool refresh_prepared_status(std::string_view name);

// `refresh_prepared_status` as the window asks it while drawing: an answer at most 5
// seconds old, kept per version folder.
bool cached_version_resources(std::string_view name);

// Empties the prepared-status cache, so the next question reads the disk.
void forget_prepared_status();

// Whether the version (a native build's base) holds `assets/minecraft/sounds.json`.
bool version_has_sounds(std::string_view name);

// The `OUTPUT_VERSION` a version's preparation code declares in
// `crates/varneth-prepare/src/lib.rs`, or nothing.
std::optional<std::uint32_t> prepared_output_version(std::filesystem::path const& version_folder);

// Every entry under root/relative that is no folder (links count as files), as paths
// starting with `relative`, in listing order. Unreadable parts add nothing.
std::vector<std::filesystem::path> list_tree_files(std::filesystem::path const& root,
                                                   std::filesystem::path const& relative);

// Copies the tree of `source` into `destination` (created with its parents), files
// cloned where the file system can share blocks, leaving out `skipped`. Links are
// copied as the files they point at. The first error ends the copy.
Result<void> copy_tree_except(std::filesystem::path const& source, std::filesystem::path const& destination,
                              std::optional<std::filesystem::path> const& skipped);

// Copies the prepared client data of the first installed sibling that pins the same
// Minecraft files and prepares them compatibly into `target`, unless `target` is
// prepared already. Gives the sibling's name, or nothing.
std::optional<std::string> reuse_prepared_resources(std::filesystem::path const& versions_folder,
                                                    std::string_view target);

// One installed version just prepared from another's data.
struct SharedPreparation {
    std::string version;
    std::string source;
};

// `reuse_prepared_resources` for every installed version, oldest first, then
// `fill_missing_reports` for each in the same order; what the reuse did.
std::vector<SharedPreparation> share_prepared_resources();

// Copies `registries.json` and `commands.json` into a prepared version's client folder
// when they are missing there: from the version's own data generator output
// (`.local/datagen/out/reports`), else from an installed sibling whose research lock
// pins the same `minecraft.version` and `minecraft.server_sha1` (its prepared folder,
// then its data generator output). Each report comes through a `.{name}.partial-{pid}`
// file renamed into place. Never fails and reports nothing: a report that can't be
// had stays missing.
void fill_missing_reports(std::filesystem::path const& versions_folder, std::string_view name);

// The steps after a version is installed or imported, none of which runs a
// preparation: a sibling's data reused for the version (a native build's base), its
// missing asset groups completed from the Minecraft folders (the setting first), the
// prepared-status cache forgotten, and the data bundle written in the background when
// it is missing. Never fails.
void prepare_after_install(std::string_view name,
                           std::optional<std::filesystem::path> const& minecraft_setting = std::nullopt);

namespace detail {

enum class CopyOutcome { Copied, TargetPrepared, Failed };

// Moves the staged copy `staging` to `target_client` unless what is there is prepared,
// in which case the staged copy is removed and the target kept. `counter` makes the
// name the target is moved aside to unique within the process.
CopyOutcome place_staged_copy(std::filesystem::path const& staging, std::filesystem::path const& target_client,
                              std::string_view minecraft_version, std::uint64_t counter);

// `refresh_prepared_status` at a given moment of the monotonic clock.
bool refresh_prepared_status(std::string_view name, std::chrono::steady_clock::time_point now);

// `cached_version_resources` at a given moment of the monotonic clock.
bool cached_version_resources(std::string_view name, std::chrono::steady_clock::time_point now);

}  // namespace detail

}  // namespace varneth::versions
