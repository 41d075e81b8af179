/*
 * Turns the port's records into JSON files and back: the pack, the fetch outcomes, the data pack
 * results and the resource-pack table. Loading goes from `read_port_file` through a text reader
 * that opens each object with its known field names and stops at the first failure, and
 * `load_port_record` puts the path in front of that failure. Saving builds the text first and
 * hands it to `write_port_file`, so a record that can't be written as text leaves the file alone.
 * Enums are stored as words whose position in a table is the enum's value.
 */
#include "port_pack/port_records.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/record_fields.hpp"
#include "base/text.hpp"

namespace varneth::port_pack {

namespace {

using Json = nlohmann::ordered_json;
using base::RecordReader;

// Position is meaning in these three tables: readers cast a word's index to the enum and writers
// index the table with the enum. A new enumerator needs its word at the same place, or files are
// read and written with the wrong state.
constexpr std::array<std::string_view, 4> k_port_words = {"ported", "partial", "not-yet", "not-needed"};
constexpr std::array<std::string_view, 6> k_how_words = {"present",   "downloaded", "local",
                                                          "needs-key", "not-found",  "failed"};
constexpr std::array<std::string_view, 5> k_state_words = {"available", "missing", "failed", "conflict",
                                                            "unsupported"};

// One of the five state words; another word fails as an unknown variant.
Result<State> read_outcome_state(Json const& value) {
    return static_cast<State>(TRY(base::read_word(value, k_state_words)));
}

Result<Outcome> read_outcome(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"state", "detail"},
                                         {.positional = base::Positional::Allowed, .description = "struct Outcome"}));
    auto state = TRY(read_outcome_state(*TRY(base::required_raw(reader, "state"))));
    return Outcome{state, TRY(reader.required<std::string>("detail"))};
}

Result<std::optional<std::string>> optional_text(RecordReader const& reader, std::string_view name) {
    return reader.optional<std::string>(name);
}

// The kind is tested before the size because an object with two members also has size 2 and can't
// be indexed by number. `[1, 2, 3]` fails with "invalid length 3".
Result<std::pair<std::uint64_t, std::uint64_t>> read_id_pair(Json const& value) {
    if (!value.is_array()) {
        return fail("invalid type: {}, expected a tuple of size 2", base::kind_of(value));
    }
    if (value.size() != 2) {
        return fail("invalid length {}, expected a tuple of size 2", value.size());
    }
    return std::pair{TRY(base::read_value<std::uint64_t>(value[0])), TRY(base::read_value<std::uint64_t>(value[1]))};
}

Result<PackFile> read_pack_file(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"path", "sha1", "client", "server", "downloads", "curseforge", "mod_id",
                                                 "name", "version", "jar"},
                                         {.positional = base::Positional::Allowed, .description = "struct PackFile"}));
    PackFile file;
    file.path = TRY(reader.required<std::string>("path"));
    file.sha1 = TRY(optional_text(reader, "sha1"));
    file.client = TRY(reader.required<std::string>("client"));
    file.server = TRY(reader.required<std::string>("server"));
    file.downloads = TRY(base::text_list_or_empty(reader, "downloads"));
    // An absent pair leaves `curseforge` unset; one that is there must be valid, or the whole file
    // entry fails.
    if (auto const* pair = base::optional_raw(reader, "curseforge")) {
        file.curseforge = TRY(read_id_pair(*pair));
    }
    file.mod_id = TRY(optional_text(reader, "mod_id"));
    file.name = TRY(optional_text(reader, "name"));
    file.version = TRY(optional_text(reader, "version"));
    if (auto jar = TRY(optional_text(reader, "jar"))) {
        file.jar = std::filesystem::path(*jar);
    }
    return file;
}

// Leaves out what is unset or empty, which `read_pack_file` reads back as the same unset or empty
// value. `Json` keeps insertion order, so the order of these statements is the order in the file.
// Only the `jar` path can make it fail, when it has no text form.
Result<Json> pack_file_json(PackFile const& file) {
    Json out = Json::object();
    out["path"] = file.path;
    if (file.sha1) {
        out["sha1"] = *file.sha1;
    }
    out["client"] = file.client;
    out["server"] = file.server;
    if (!file.downloads.empty()) {
        out["downloads"] = file.downloads;
    }
    if (file.curseforge) {
        out["curseforge"] = Json::array({file.curseforge->first, file.curseforge->second});
    }
    // Each pair holds a pointer to an optional: `*text` asks whether it has a value and `**text`
    // is the string.
    for (auto const& [key, text] : {std::pair{"mod_id", &file.mod_id}, {"name", &file.name}, {"version", &file.version}}) {
        if (*text) {
            out[key] = **text;
        }
    }
    if (file.jar) {
        out["jar"] = TRY(base::path_text(*file.jar));
    }
    return out;
}

// `key`, `file` and `how` must be there, while a missing `detail` reads as empty text.
Result<FetchOutcome> read_fetch_outcome(Json const& value) {
    auto reader =
        TRY(RecordReader::open(value, {"key", "file", "how", "detail"}, {.description = "struct Outcome"}));
    FetchOutcome outcome;
    outcome.key = TRY(reader.required<std::string>("key"));
    outcome.file = TRY(reader.required<std::string>("file"));
    outcome.how = static_cast<FetchHow>(TRY(base::read_word(*TRY(base::required_raw(reader, "how")), k_how_words)));
    outcome.detail = TRY(reader.optional<std::string>("detail")).value_or("");
    return outcome;
}

// `read` gets the text alone and can't name the file, so the path is added here. Failures of
// `read_port_file` pass through as they are. The text ends with this call, so a record must own
// its strings.
template <class T>
Result<T> load_port_record(std::filesystem::path const& path, Result<T> (*read)(std::string_view)) {
    auto text = TRY(read_port_file(path));
    auto record = read(text);
    if (!record) {
        return fail("{}: {}", path.native(), record.error());
    }
    return record;
}

}  // namespace

// Only an absent field gives 0. One that is present goes through `required`, so a value of the
// wrong kind is a failure and not a silent zero.
Result<std::uint64_t> defaulted_count(base::RecordReader const& reader, std::string_view name) {
    return reader.raw(name) == nullptr ? 0 : TRY(reader.required<std::uint64_t>(name));
}

// The encoding is tested before parsing, so bad bytes give this message and not a syntax error.
// Text that came through `read_port_file` has passed the same test already; callers that bring
// their own text get it here.
Result<Json> parse_port_json(std::string_view text) {
    if (!base::is_valid_utf8(text)) {
        return fail("stream did not contain valid UTF-8");
    }
    return base::parse_json(text);
}

Result<std::string> read_port_file(std::filesystem::path const& path) {
    auto text = TRY(base::read_whole_file(path));
    if (!base::is_valid_utf8(text)) {
        return fail("{}: stream did not contain valid UTF-8", path.native());
    }
    return text;
}

// Written through a temporary and renamed, so a step killed mid-write leaves the old file, never half of one.
Result<void> write_port_file(std::filesystem::path const& path, std::string_view text) {
    // Only the bare reason is asked for because the path is put in front of it below.
    auto written = base::write_file_atomic(path, text, {.failure_text = FailureText::ReasonOnly});
    if (!written) {
        return fail("{}: {}", path.native(), written.error());
    }
    return {};
}

Result<Report> load_resource_pack_table(std::filesystem::path const& path) {
    return load_port_record<Report>(path, read_report);
}

Result<void> write_resource_pack_table(std::filesystem::path const& path, Report const& report) {
    return write_port_file(path, write_report(report));
}

// Every field may be missing: no `error` is empty text, no `notes` an empty list and no `assets`
// false. These are the defaults that let `data_pack_results_text` leave out an empty error and
// empty notes.
Result<std::map<std::string, DataPackResult>> read_data_pack_results(std::string_view text) {
    auto document = TRY(parse_port_json(text));
    std::map<std::string, DataPackResult> results;
    for (auto const& [key, value] : TRY(base::read_map(document))) {
        auto reader = TRY(RecordReader::open(*value, {"error", "notes", "assets"},
                                             {.description = "struct DataPackResult"}));
        DataPackResult result;
        result.error = TRY(reader.optional<std::string>("error")).value_or("");
        result.notes = TRY(base::text_list_or_empty(reader, "notes"));
        result.assets = TRY(reader.optional<bool>("assets")).value_or(false);
        results[key] = std::move(result);
    }
    return results;
}

// `assets` is written even when false. The map is sorted by key, so equal results give equal text
// whatever order they were added in.
std::string data_pack_results_text(std::map<std::string, DataPackResult> const& results) {
    Json out = Json::object();
    for (auto const& [key, result] : results) {
        Json entry = Json::object();
        if (!result.error.empty()) {
            entry["error"] = result.error;
        }
        if (!result.notes.empty()) {
            entry["notes"] = result.notes;
        }
        entry["assets"] = result.assets;
        out[key] = std::move(entry);
    }
    return base::to_pretty_json(out);
}

Result<std::map<std::string, DataPackResult>> load_data_pack_results(std::filesystem::path const& path) {
    return load_port_record<std::map<std::string, DataPackResult>>(path, read_data_pack_results);
}

Result<void> write_data_pack_results(std::filesystem::path const& path,
                                     std::map<std::string, DataPackResult> const& results) {
    return write_port_file(path, data_pack_results_text(results));
}

Result<Pack> read_pack_json(std::string_view text) {
    auto document = TRY(parse_port_json(text));
    auto reader = TRY(RecordReader::open(document, {"name", "format", "minecraft", "loader", "loader_version", "files",
                                                    "overrides", "curseforge_files"},
                                         {.positional = base::Positional::Allowed, .description = "struct Pack"}));
    Pack pack;
    pack.name = TRY(reader.required<std::string>("name"));
    pack.format = TRY(reader.required<std::string>("format"));
    pack.minecraft = TRY(reader.required<std::string>("minecraft"));
    pack.loader = TRY(reader.required<std::string>("loader"));
    pack.loader_version = TRY(reader.required<std::string>("loader_version"));
    auto const* files = TRY(base::required_raw(reader, "files"));
    // Looping over a JSON object would visit its values as if they were list items, so anything
    // but an array is refused first.
    if (!files->is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(*files));
    }
    for (auto const& file : *files) {
        pack.files.push_back(TRY(read_pack_file(file)));
    }
    // `overrides` must be present, though it may be empty, and each of its values must be an
    // unsigned number.
    for (auto const& [name, count] : TRY(base::read_map(*TRY(base::required_raw(reader, "overrides"))))) {
        pack.overrides[name] = TRY(base::read_value<std::uint64_t>(*count));
    }
    pack.curseforge_files = TRY(defaulted_count(reader, "curseforge_files"));
    return pack;
}

// Fails as a whole when one file's `jar` path has no text form, so `save_pack` then writes
// nothing.
Result<std::string> pack_json_text(Pack const& pack) {
    Json files = Json::array();
    for (auto const& file : pack.files) {
        files.push_back(TRY(pack_file_json(file)));
    }
    Json overrides = Json::object();
    for (auto const& [name, count] : pack.overrides) {
        overrides[name] = count;
    }
    // A braced list whose items are all pairs starting with a string becomes a JSON object, not an
    // array; adding an item of another shape would change that.
    Json out = {{"name", pack.name},           {"format", pack.format}, {"minecraft", pack.minecraft},
                {"loader", pack.loader},       {"loader_version", pack.loader_version},
                {"files", std::move(files)},   {"overrides", std::move(overrides)}};
    // Zero is left out, and `defaulted_count` turns the missing field back into zero.
    if (pack.curseforge_files != 0) {
        out["curseforge_files"] = pack.curseforge_files;
    }
    return base::try_to_pretty_json(out);
}

Result<Pack> load_pack(std::filesystem::path const& path) {
    return load_port_record<Pack>(path, read_pack_json);
}

Result<void> save_pack(std::filesystem::path const& path, Pack const& pack) {
    return write_port_file(path, TRY(pack_json_text(pack)));
}

// A missing or unreadable `pack.json` gives empty text, which a caller can't tell from a pack
// whose version is empty. Use `load_pack` where the reason matters.
std::string pack_game_version(std::filesystem::path const& port) {
    auto pack = load_pack(port / "pack.json");
    return pack ? pack->minecraft : std::string();
}

// The outcomes keep their order from the file, and one malformed outcome fails the whole read.
Result<Fetched> read_fetched_json(std::string_view text) {
    auto document = TRY(parse_port_json(text));
    auto reader = TRY(RecordReader::open(document, {"files"}, {.description = "struct Fetched"}));
    auto const* files = TRY(base::required_raw(reader, "files"));
    if (!files->is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(*files));
    }
    Fetched fetched;
    for (auto const& outcome : *files) {
        fetched.files.push_back(TRY(read_fetch_outcome(outcome)));
    }
    return fetched;
}

// `detail` is written even when empty. `how` indexes the word table directly, so it has to be one
// of the six named values.
std::string fetched_json_text(Fetched const& fetched) {
    Json files = Json::array();
    for (auto const& outcome : fetched.files) {
        files.push_back(Json{{"key", outcome.key},
                             {"file", outcome.file},
                             {"how", k_how_words[static_cast<std::size_t>(outcome.how)]},
                             {"detail", outcome.detail}});
    }
    return base::to_pretty_json(Json{{"files", std::move(files)}});
}

Result<Fetched> load_fetched(std::filesystem::path const& path) {
    return load_port_record<Fetched>(path, read_fetched_json);
}

Result<void> write_fetched(std::filesystem::path const& path, std::vector<FetchOutcome> const& files) {
    return write_port_file(path, fetched_json_text(Fetched{files}));
}

// A port without a readable `fetch.json` counts as having no outcomes. The list is moved out
// because the record is local.
std::vector<FetchOutcome> load_fetched_files(std::filesystem::path const& port) {
    auto fetched = load_fetched(port / "fetch.json");
    return fetched ? std::move(fetched->files) : std::vector<FetchOutcome>();
}

std::size_t count_fetch_outcomes(std::span<FetchOutcome const> files, FetchHow how) {
    return static_cast<std::size_t>(std::ranges::count(files, how, &FetchOutcome::how));
}

// Takes off each leading mark, not just the first, at three bytes apiece. The result is a view
// into the caller's text.
std::string_view skip_byte_order_marks(std::string_view text) {
    while (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    return text;
}

// Differs from `parse_port_json` in two ways: leading byte order marks are skipped, and when a key
// is repeated its last value is taken. `text` is a named local because the parser reads through a
// view of it.
Result<Json> read_json_skipping_bom(std::filesystem::path const& folder, std::string_view name) {
    auto text = TRY(read_port_file(folder / name));
    return base::parse_json(skip_byte_order_marks(text), {.duplicate_keys = base::DuplicateKeys::LastWins});
}

// The dot keeps neighbouring versions apart: family "1.20" takes "1.20" and "1.20.1" but not
// "1.201", whose character at index 4 is "1". The size is tested before that character is read.
bool version_matches(std::string_view version, std::string_view family) {
    return version == family || (version.starts_with(family) && version.size() > family.size() &&
                                 version[family.size()] == '.');
}

// "mods/a.jar" gives "mods", and a path without "/" is returned whole. The view points into
// `file.path`, so it ends with the file or a change of its path.
std::string_view first_path_segment(PackFile const& file) {
    std::string_view path = file.path;
    return path.substr(0, path.find('/'));
}

// "mods/a.jar" gives "a.jar"; a path ending in "/" gives an empty view. The lifetime is that of
// `first_path_segment`.
std::string_view last_path_segment(PackFile const& file) {
    std::string_view path = file.path;
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

Result<PortStatus> read_port_status_value(Json const& value) {
    return static_cast<PortStatus>(TRY(base::read_word(value, k_port_words)));
}

// The inverse of `read_port_status_value`; the view is of a constant and stays valid.
std::string_view port_status_word(PortStatus status) {
    return k_port_words[static_cast<std::size_t>(status)];
}

Result<Report> read_report(std::string_view text) {
    auto document = TRY(base::parse_json(text));
    auto reader = TRY(RecordReader::open(document, {"files"},
                                         {.positional = base::Positional::Allowed, .description = "struct Report"}));
    Report report;
    for (auto const& [name, value] : TRY(base::read_map(*TRY(base::required_raw(reader, "files"))))) {
        report.files[name] = TRY(read_outcome(*value));
    }
    return report;
}

// Both fields are written even if `detail` is empty, since `read_outcome` requires both.
std::string write_report(Report const& report) {
    Json files = Json::object();
    for (auto const& [name, outcome] : report.files) {
        files[name] = Json{{"state", k_state_words[static_cast<std::size_t>(outcome.state)]},
                           {"detail", outcome.detail}};
    }
    return base::to_pretty_json(Json{{"files", std::move(files)}});
}

}  // namespace varneth::port_pack
