// The records of a pack's port that the port's steps hand to each other as JSON files
// in the port folder: the pack (`pack.json`), the fetch report (`fetch.json`), the
// port inventory's `PortStatus` of a mod and the resource-pack `Report` of a ported
// profile (`profile-resourcepacks.json`).
//
// Every port file is read whole as UTF-8, parsed as one JSON value with only white
// space after it; keys the record does not name are skipped, a known key given twice
// or a required key missing fails the read ("{path}: missing field `name`"), and an
// optional key given as null reads as absent, while a key with a default refuses null.
// Files are written as two-space pretty JSON with no final line feed, through a
// temporary sibling, so a crash never leaves a half-written `pack.json` behind. The
// readers of the pack, its files and the report also accept the array form in field
// order.
// Thread rule: pure functions and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_record.hpp"
#include "base/result.hpp"

namespace varneth::port_pack {

enum class PortStatus { Ported, Partial, NotYet, NotNeeded };

// From the word as a string, or an object whose one key is the word holding null.
Result<PortStatus> read_port_status_value(nlohmann::ordered_json const& value);
// "ported", "partial", "not-yet", "not-needed".
std::string_view port_status_word(PortStatus status);

// What became of a resource pack, written "available", "missing", "failed", "conflict"
// or "unsupported".
enum class State { Available, Missing, Failed, Conflict, Unsupported };

struct Outcome {
    State state = State::Available;
    // A sentence for the user; may be empty.
    std::string detail;

    bool operator==(Outcome const&) const = default;
};

struct Report {
    // By pack name, in byte order; a name given twice keeps the later outcome.
    std::map<std::string, Outcome> files;

    bool operator==(Report const&) const = default;
};

Result<Report> read_report(std::string_view text);
// Two-space indent, keys of `files` in byte order, no final line feed.
std::string write_report(Report const& report);

// `resourcepacks.json` of a port folder; "{path}: {error}" on failure.
Result<Report> load_resource_pack_table(std::filesystem::path const& path);
Result<void> write_resource_pack_table(std::filesystem::path const& path, Report const& report);

// One data pack of `datapacks.json`, by the inventory key of the mod whose jar it is.
struct DataPackResult {
    // Why the data pack was not installed; empty when it was.
    std::string error;
    // Remarks of its upgrade, in order.
    std::vector<std::string> notes;
    // The jar also carries assets the data pack doesn't use.
    bool assets = false;

    bool operator==(DataPackResult const&) const = default;
};

Result<std::map<std::string, DataPackResult>> read_data_pack_results(std::string_view text);
std::string data_pack_results_text(std::map<std::string, DataPackResult> const& results);
Result<std::map<std::string, DataPackResult>> load_data_pack_results(std::filesystem::path const& path);
Result<void> write_data_pack_results(std::filesystem::path const& path,
                                     std::map<std::string, DataPackResult> const& results);

// One file of a pack, in `pack.json`'s `files`. Absent optional fields and empty
// `downloads` are left out when written.
struct PackFile {
    // The file's path inside the pack, "/"-separated.
    std::string path;
    std::optional<std::string> sha1;
    // The source's words for the file's client and server support; may be empty.
    std::string client;
    std::string server;
    std::vector<std::string> downloads;
    // The CurseForge project id and file id.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> curseforge;
    std::optional<std::string> mod_id;
    std::optional<std::string> name;
    std::optional<std::string> version;
    // A jar on this computer that stands for the file.
    std::optional<std::filesystem::path> jar;

    bool operator==(PackFile const&) const = default;
};

// The record of `pack.json`: what the intake read of a pack.
struct Pack {
    std::string name;
    // "mrpack", "curseforge", "prism", "instance", "modlist".
    std::string format;
    // The Minecraft version; empty when unknown.
    std::string minecraft;
    std::string loader;
    std::string loader_version;
    std::vector<PackFile> files;
    // Files under each top-level entry of the pack's own files other than its mods.
    std::map<std::string, std::uint64_t> overrides;
    // Written only when not 0.
    std::uint64_t curseforge_files = 0;

    bool operator==(Pack const&) const = default;
};

Result<Pack> read_pack_json(std::string_view text);
// "path contains invalid UTF-8 characters" for a jar path that can't be JSON text.
Result<std::string> pack_json_text(Pack const& pack);

// "{path}: {error}" on failure, for reading and writing alike.
Result<Pack> load_pack(std::filesystem::path const& path);
Result<void> save_pack(std::filesystem::path const& path, Pack const& pack);

// The `minecraft` of the port folder's `pack.json`; empty when it can't be read.
std::string pack_game_version(std::filesystem::path const& port);

// How the fetch step obtained a pack's file.
enum class FetchHow { Present, Downloaded, Local, NeedsKey, NotFound, Failed };

// One entry of `fetch.json`; `detail` is empty when the file says nothing more.
struct FetchOutcome {
    std::string key;
    std::string file;
    FetchHow how = FetchHow::Present;
    std::string detail{};

    bool operator==(FetchOutcome const&) const = default;
};

// The record of `fetch.json`, in the order the fetch step produced its outcomes.
struct Fetched {
    std::vector<FetchOutcome> files;

    bool operator==(Fetched const&) const = default;
};

Result<Fetched> read_fetched_json(std::string_view text);
std::string fetched_json_text(Fetched const& fetched);
Result<Fetched> load_fetched(std::filesystem::path const& path);
Result<void> write_fetched(std::filesystem::path const& path, std::vector<FetchOutcome> const& files);

// The outcomes of the port folder's `fetch.json`; none when it is missing or unreadable.
std::vector<FetchOutcome> load_fetched_files(std::filesystem::path const& port);
std::size_t count_fetch_outcomes(std::span<FetchOutcome const> files, FetchHow how);

// The JSON value of `folder`/`name`, any number of leading U+FEFF marks skipped. For
// other programs' files, which the intake reads leniently: a file that can't be read or
// doesn't parse is simply not there, so callers take the failure as "nothing" and its
// text is never shown.
Result<nlohmann::ordered_json> read_json_skipping_bom(std::filesystem::path const& folder,
                                                             std::string_view name);

// The text with every leading U+FEFF removed.
std::string_view skip_byte_order_marks(std::string_view text);

// Whether `version` is the `family` or one of its releases: "26.3" and "26.3.1" are of
// "26.3", "26.30" is not.
bool version_matches(std::string_view version, std::string_view family);

// The part of the file's path before its first "/" (all of it without one), and the
// part after its last "/" (empty when it ends in one).
std::string_view first_path_segment(PackFile const& file);
std::string_view last_path_segment(PackFile const& file);

// A count the record defaults to 0 when its key is absent; null is refused like any
// other value that is no count.
Result<std::uint64_t> defaulted_count(base::RecordReader const& reader, std::string_view name);

// Reads and writes port files by the rules above.
Result<nlohmann::ordered_json> parse_port_json(std::string_view text);
Result<std::string> read_port_file(std::filesystem::path const& path);
Result<void> write_port_file(std::filesystem::path const& path, std::string_view text);

}  // namespace varneth::port_pack
