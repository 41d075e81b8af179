/*
 * Turns jar info, mod checks and inventory rows into JSON and back. Reading runs from text to a
 * parsed document, then through a strict reader for each nested record, and the first error ends
 * the whole read, so callers get a complete record or none. Writing builds ordered JSON objects,
 * whose insertion order is the key order on disk. The load and save functions add only file access
 * and, for parse errors, the path in front. A key the writer leaves out has to be one the reader
 * accepts as absent, or a saved file could not be loaded again.
 */
#include "port_pack/jar_records.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/record_fields.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port_pack {

namespace {

using Json = nlohmann::ordered_json;
using base::RecordReader;

// Indexed by `Verdict` when writing and searched for the index when reading, so the order has to
// match the enumerators: `partly` is at 1, as is `Verdict::Partly`.
constexpr std::array<std::string_view, 3> k_verdict_words = {"works", "partly", "no"};

// Pairs a JSON key with the member it fills, so that one table serves both reading and writing and
// the two can't drift apart.
struct CensusCount {
    std::string_view name;
    std::uint64_t Census::*field;
};

// The table's order is the order of the written keys and the order in which missing ones are
// reported. `data_files` and `pack_mcmeta` are handled apart because they may be absent, while
// each count here is required. A new count also needs its key in the list that `read_census` opens
// with.
constexpr std::array<CensusCount, 12> k_census_counts = {{
    {"blockstates", &Census::blockstates},
    {"item_models", &Census::item_models},
    {"recipes", &Census::recipes},
    {"loot_tables", &Census::loot_tables},
    {"tags", &Census::tags},
    {"worldgen", &Census::worldgen},
    {"structures", &Census::structures},
    {"languages", &Census::languages},
    {"textures", &Census::textures},
    {"sounds", &Census::sounds},
    {"classes", &Census::classes},
    {"mixin_configs", &Census::mixin_configs},
}};

// Unknown keys are passed over, but a missing, negative or fractional count fails the census and
// with it the jar info and the row around it.
Result<Census> read_census(Json const& value) {
    auto reader = TRY(RecordReader::open(value,
                                         {"blockstates", "item_models", "recipes", "loot_tables", "tags", "worldgen",
                                          "structures", "languages", "textures", "sounds", "classes", "mixin_configs",
                                          "data_files", "pack_mcmeta"},
                                         {.description = "struct Census"}));
    Census census;
    for (auto const& count : k_census_counts) {
        census.*count.field = TRY(reader.required<std::uint64_t>(count.name));
    }
    // Defaults stand in for an absent key only: a null is no count and no flag.
    if (reader.raw("data_files")) {
        census.data_files = TRY(reader.required<std::uint64_t>("data_files"));
    }
    if (reader.raw("pack_mcmeta")) {
        census.pack_mcmeta = TRY(reader.required<bool>("pack_mcmeta"));
    }
    return census;
}

// The two optional keys are written even at 0 and false, so a file written here doesn't lean on
// the reader's defaults.
Json census_value(Census const& census) {
    Json out = Json::object();
    for (auto const& count : k_census_counts) {
        out[std::string(count.name)] = census.*count.field;
    }
    out["data_files"] = census.data_files;
    out["pack_mcmeta"] = census.pack_mcmeta;
    return out;
}

Json code_value(Code const& code) {
    // The counts held, a stored 0 among them: a jar without classes writes `{}`. The
    // map keeps the features' own order, not the names' alphabetical one.
    Json features = Json::object();
    // `std::map` iterates by enumerator value, so `BlockShape` comes out before `Mixin` whichever
    // was entered first.
    for (auto const& [feature, count] : code.features) {
        features[std::string(feature_kind_name(feature))] = count;
    }
    Json examples = Json::object();
    for (auto const& [key, list] : code.examples) {
        examples[key] = list;
    }
    // Each inner pair starts with a string, which is what makes the JSON library build an object
    // from the braces and not an array. `events` is a set and so comes out sorted.
    return Json{{"classes", code.classes},
                {"features", std::move(features)},
                {"events", Json(code.events)},
                {"examples", std::move(examples)}};
}

// All four keys have to be present, though `features`, `events` and `examples` may be empty. An
// unknown feature word fails the read and isn't skipped.
Result<Code> read_code(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"classes", "features", "events", "examples"},
                                         {.description = "struct Code"}));
    Code code;
    code.classes = TRY(reader.required<std::uint64_t>("classes"));
    // A key given twice keeps the later count; the map keeps the words' order.
    for (auto const& [key, count] : TRY(base::read_map(*TRY(base::required_raw(reader, "features"))))) {
        // The key is wrapped as a JSON string so that the word reader used for the verdict can
        // check it too. It gives the position in the name list, which is the enumerator's value:
        // `block-shape` is at 1, as is `FeatureKind::BlockShape`.
        auto index = TRY(base::read_word(Json(key), k_feature_kind_names));
        auto counted = TRY(base::read_value<std::uint64_t>(*count));
        code.features[static_cast<FeatureKind>(index)] = counted;
    }
    // The set sorts the events and drops repeats: `b`, `a`, `b` becomes `a`, `b`. The example
    // lists below keep their order and repeats.
    for (auto& event : TRY(base::read_text_list(*TRY(base::required_raw(reader, "events"))))) {
        code.events.insert(std::move(event));
    }
    for (auto const& [key, list] : TRY(base::read_map(*TRY(base::required_raw(reader, "examples"))))) {
        code.examples[key] = TRY(base::read_text_list(*list));
    }
    return code;
}

// A row may also be a plain array, its values taken in the order of the key list below: `depends`
// is at index 12 and `layer` at 14. Reordering that list or inserting a key would change what such
// arrays mean. They may end after `layer`, because `jar` and `info` are optional.
Result<Record> read_record(Json const& value) {
    auto reader = TRY(RecordReader::open(value,
                                         {"key", "name", "version", "path", "class", "tier", "confidence", "source",
                                          "license", "client", "server", "categories", "depends", "missing", "layer",
                                          "jar", "info"},
                                         {.positional = base::Positional::Allowed, .description = "struct Record"}));
    Record row;
    for (auto const& [name, field] : std::initializer_list<std::pair<std::string_view, std::string Record::*>>{
             {"key", &Record::key},
             {"name", &Record::name},
             {"version", &Record::version},
             {"path", &Record::path},
             {"class", &Record::mod_class},
             {"tier", &Record::tier},
             {"confidence", &Record::confidence},
             {"source", &Record::source},
             {"license", &Record::license},
             {"client", &Record::client},
             {"server", &Record::server}}) {
        row.*field = TRY(reader.required<std::string>(name));
    }
    // `categories` and `missing` become empty lists when absent, which `record_value` relies on
    // when it leaves them out; `depends` has no such default.
    row.categories = TRY(base::text_list_or_empty(reader, "categories"));
    row.depends = TRY(base::read_text_list(*TRY(base::required_raw(reader, "depends"))));
    row.missing = TRY(base::text_list_or_empty(reader, "missing"));
    row.layer = TRY(reader.required<std::uint64_t>("layer"));
    // For `jar` and `info`, null means the same as an absent key, and both leave the field unset.
    if (auto jar = TRY(reader.optional<std::string>("jar"))) {
        row.jar = std::filesystem::path(*jar);
    }
    if (auto const* info = base::optional_raw(reader, "info")) {
        row.info = TRY(read_jar_info_value(*info));
    }
    return row;
}

// Can fail only through the jar path, which has to be valid UTF-8 to become JSON text.
Result<Json> record_value(Record const& row) {
    Json out = {{"key", row.key},
                {"name", row.name},
                {"version", row.version},
                {"path", row.path},
                {"class", row.mod_class},
                {"tier", row.tier},
                {"confidence", row.confidence},
                {"source", row.source},
                {"license", row.license},
                {"client", row.client},
                {"server", row.server}};
    // Empty lists are left out here and for `missing`, while `depends` is written even when empty
    // because the reader requires it.
    if (!row.categories.empty()) {
        out["categories"] = row.categories;
    }
    out["depends"] = row.depends;
    if (!row.missing.empty()) {
        out["missing"] = row.missing;
    }
    out["layer"] = row.layer;
    if (row.jar) {
        out["jar"] = TRY(base::path_text(*row.jar));
    }
    if (row.info) {
        out["info"] = jar_info_value(*row.info);
    }
    return out;
}

}  // namespace

// The names stand in enumerator order, so a new kind needs its name at the same position. The
// value has to be one of the enumerators, as it is used directly as an index.
std::string_view feature_kind_name(FeatureKind feature) {
    return k_feature_kind_names[static_cast<std::size_t>(feature)];
}

// Compares whole strings, so a constant that merely contains the descriptor doesn't count. An
// empty span gives false.
bool has_mixin_annotation(std::span<std::string const> constants) {
    return std::ranges::any_of(constants, [](std::string const& text) { return text == k_mixin_marker; });
}

// All six keys are required, but the texts and the list may be empty. Errors carry no path;
// `load_inventory` adds it.
Result<JarInfo> read_jar_info_value(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"mod_id", "name", "version", "license", "depends", "census"},
                                         {.description = "struct JarInfo"}));
    JarInfo info;
    info.mod_id = TRY(reader.required<std::string>("mod_id"));
    info.name = TRY(reader.required<std::string>("name"));
    info.version = TRY(reader.required<std::string>("version"));
    info.license = TRY(reader.required<std::string>("license"));
    info.depends = TRY(base::read_text_list(*TRY(base::required_raw(reader, "depends"))));
    info.census = TRY(read_census(*TRY(base::required_raw(reader, "census"))));
    return info;
}

Json jar_info_value(JarInfo const& info) {
    return Json{{"mod_id", info.mod_id},   {"name", info.name},       {"version", info.version},
                {"license", info.license}, {"depends", info.depends}, {"census", census_value(info.census)}};
}

// Fields are read in a fixed order, so with several faults the first one met here is reported.
Result<Check> read_check_json(std::string_view text) {
    auto document = TRY(parse_port_json(text));
    auto reader = TRY(RecordReader::open(document,
                                         {"mod_id", "name", "version", "loader", "license", "verdict", "summary",
                                          "ports", "skipped", "depends", "namespaces", "code"},
                                         {.description = "struct Check"}));
    Check check;
    for (auto const& [name, field] : std::initializer_list<std::pair<std::string_view, std::string Check::*>>{
             {"mod_id", &Check::mod_id},
             {"name", &Check::name},
             {"version", &Check::version},
             {"loader", &Check::loader},
             {"license", &Check::license}}) {
        check.*field = TRY(reader.required<std::string>(name));
    }
    check.verdict = static_cast<Verdict>(TRY(base::read_word(*TRY(base::required_raw(reader, "verdict")), k_verdict_words)));
    check.summary = TRY(reader.required<std::string>("summary"));
    for (auto const& [name, field] : std::initializer_list<std::pair<std::string_view, std::vector<std::string> Check::*>>{
             {"ports", &Check::ports},
             {"skipped", &Check::skipped},
             {"depends", &Check::depends},
             {"namespaces", &Check::namespaces}}) {
        check.*field = TRY(base::read_text_list(*TRY(base::required_raw(reader, name))));
    }
    check.code = TRY(read_code(*TRY(base::required_raw(reader, "code"))));
    return check;
}

// A failed file read is passed on as it is; only errors from parsing get the path put in front
// here.
Result<Check> load_check_json(std::filesystem::path const& path) {
    auto text = TRY(read_port_file(path));
    auto check = read_check_json(text);
    if (!check) {
        return fail("{}: {}", path.native(), check.error());
    }
    return check;
}

// Empty lists are written too, because `read_check_json` accepts no absent key.
std::string check_json_text(Check const& check) {
    return base::to_pretty_json(Json{{"mod_id", check.mod_id},
                                     {"name", check.name},
                                     {"version", check.version},
                                     {"loader", check.loader},
                                     {"license", check.license},
                                     {"verdict", k_verdict_words[static_cast<std::size_t>(check.verdict)]},
                                     {"summary", check.summary},
                                     {"ports", check.ports},
                                     {"skipped", check.skipped},
                                     {"depends", check.depends},
                                     {"namespaces", check.namespaces},
                                     {"code", code_value(check.code)}});
}

Result<void> save_check_json(std::filesystem::path const& path, Check const& check) {
    return write_port_file(path, check_json_text(check));
}

// The record comes back only after the file is written; on failure the caller gets the error
// alone. The folder has to exist already.
Result<Check> write_check(std::filesystem::path const& folder, Check check) {
    TRY(save_check_json(folder / "check.json", check));
    return check;
}

// Bytes that aren't UTF-8 are replaced before formatting, whereas the load functions put the
// path's raw bytes into their errors.
std::string text_error_at(std::filesystem::path const& path, std::string_view error) {
    return fmt::format("{}: {}", base::utf8_lossy(path.native()), error);
}

// An empty array is a valid inventory with no rows. One unreadable row fails the whole list.
Result<std::vector<Record>> read_inventory_json(std::string_view text) {
    auto document = TRY(parse_port_json(text));
    if (!document.is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(document));
    }
    std::vector<Record> rows;
    for (auto const& row : document) {
        rows.push_back(TRY(read_record(row)));
    }
    return rows;
}

Result<std::string> inventory_json_text(std::vector<Record> const& rows) {
    Json out = Json::array();
    for (auto const& row : rows) {
        out.push_back(TRY(record_value(row)));
    }
    return base::try_to_pretty_json(out);
}

Result<std::vector<Record>> load_inventory(std::filesystem::path const& path) {
    auto text = TRY(read_port_file(path));
    auto rows = read_inventory_json(text);
    if (!rows) {
        return fail("{}: {}", path.native(), rows.error());
    }
    return rows;
}

// The text is built in full before the write is called, so a row that can't become JSON leaves an
// existing file untouched.
Result<void> save_inventory(std::filesystem::path const& path, std::vector<Record> const& rows) {
    return write_port_file(path, TRY(inventory_json_text(rows)));
}

}  // namespace varneth::port_pack
