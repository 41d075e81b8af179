/*
 * Converts short JSON texts into records, and reports back into text. Each reader parses, opens a
 * record with its known keys and pulls typed fields; the first failure goes straight to the
 * caller, so no half-filled record gets out. The two array readers share one loop and supply only
 * the reading of a single element.
 */
#include "services/records/small_records.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "services/records/record_fields.hpp"

namespace varneth::records {

namespace {

using detail::Json;
using base::RecordReader;

// The order must match `OutcomeState`: reading casts a word's index to the enum and writing
// indexes this table by the enum, so "failed" at index 2 is `Failed`. A new state needs its word
// at the same place.
constexpr std::array<std::string_view, 5> k_state_words = {"available", "missing", "failed", "conflict",
                                                            "unsupported"};

// With positions allowed, ["conflict", "x"] reads as state and detail. The key lists given to
// `open` therefore fix the array form too, and reordering one changes what stored arrays mean.
constexpr base::RecordOptions record(std::string_view description) {
    return {.positional = base::Positional::Allowed, .description = description};
}

Result<Outcome> read_outcome(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"state", "detail"}, record("struct Outcome")));
    auto state = TRY(detail::read_word(*TRY(detail::required_raw(reader, "state")), k_state_words));
    return Outcome{static_cast<OutcomeState>(state), TRY(reader.required<std::string>("detail"))};
}

// A JSON array whose every element is read as one record.
template <class Read>
auto read_list(std::string_view text, Read read) -> Result<std::vector<typename decltype(read(Json()))::value_type>> {
    auto document = TRY(base::parse_json(text));
    if (!document.is_array()) {
        return fail("invalid type: expected a sequence");
    }
    // The element type comes from the result type of `read`; the `Json()` inside decltype is never
    // evaluated.
    std::vector<typename decltype(read(Json()))::value_type> list;
    for (auto const& element : document) {
        // One bad element refuses the whole list, even when earlier ones were read.
        list.push_back(TRY(read(element)));
    }
    return list;
}

// A list of texts whose default, when absent, is empty; null is refused.
Result<std::vector<std::string>> list_or_empty(RecordReader const& reader, std::string_view name) {
    return detail::text_list_or_empty(reader, name);
}

}  // namespace

Result<Report> read_report(std::string_view text) {
    auto document = TRY(base::parse_json(text));
    auto reader = TRY(RecordReader::open(document, {"files"}, record("struct Report")));
    Report report;
    for (auto const& [name, value] : TRY(base::read_map(*TRY(detail::required_raw(reader, "files"))))) {
        // Assignment lets a later outcome replace an earlier one under the same name; an insert
        // would keep the first.
        report.files[name] = TRY(read_outcome(*value));
    }
    return report;
}

std::string write_report(Report const& report) {
    // Starting from an object makes an empty report write {} where a default value would write
    // null.
    Json files = Json::object();
    for (auto const& [name, outcome] : report.files) {
        files[name] = Json{{"state", k_state_words[static_cast<std::size_t>(outcome.state)]},
                           {"detail", outcome.detail}};
    }
    return base::to_pretty_json(Json{{"files", std::move(files)}});
}

Result<Applied> read_applied(std::string_view text) {
    auto document = TRY(base::parse_json(text));
    auto reader = TRY(RecordReader::open(document, {"applied", "restart", "running"}, record("struct Applied")));
    Applied applied;
    applied.applied = TRY(list_or_empty(reader, "applied"));
    applied.restart = TRY(list_or_empty(reader, "restart"));
    // An absent key keeps false, while a present null still reaches `required` and is refused.
    if (reader.raw("running")) {
        applied.running = TRY(reader.required<bool>("running"));
    }
    return applied;
}

Result<std::vector<Backup>> read_backups(std::string_view text) {
    return read_list(text, [](Json const& value) -> Result<Backup> {
        auto reader = TRY(RecordReader::open(value, {"name", "bytes", "modified"}, record("struct Backup")));
        // "bytes" refuses -1 and 1.5; "modified" may be absent or null.
        return Backup{TRY(reader.required<std::string>("name")), TRY(reader.required<std::uint64_t>("bytes")),
                      TRY(reader.optional<std::uint64_t>("modified"))};
    });
}

Result<std::vector<ServerEntry>> read_server_entries(std::string_view text) {
    return read_list(text, [](Json const& value) -> Result<ServerEntry> {
        auto reader = TRY(RecordReader::open(value, {"name", "dir", "host"}, record("struct ServerEntry")));
        // The folder is taken as written, without a look at the disk.
        return ServerEntry{TRY(reader.required<std::string>("name")),
                           std::filesystem::path(TRY(reader.required<std::string>("dir"))),
                           TRY(reader.optional<std::string>("host"))};
    });
}

}  // namespace varneth::records
