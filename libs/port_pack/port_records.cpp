#include "port_pack/port_records.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::port_pack {

namespace {

using Json = nlohmann::ordered_json;
using base::RecordReader;

constexpr std::array<std::string_view, 4> k_port_words = {"ported", "partial", "not-yet", "not-needed"};
constexpr std::array<std::string_view, 5> k_state_words = {"available", "missing", "failed", "conflict",
                                                            "unsupported"};

Result<Outcome> read_outcome(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"state", "detail"},
                                         {.positional = base::Positional::Allowed, .description = "struct Outcome"}));
    auto state = TRY(base::read_word(*TRY(base::required_raw(reader, "state")), k_state_words));
    return Outcome{static_cast<OutcomeState>(state), TRY(reader.required<std::string>("detail"))};
}

}  // namespace

Result<PortStatus> read_port_status(std::string_view text) {
    auto document = TRY(base::parse_json(text));
    return static_cast<PortStatus>(TRY(base::read_word(document, k_port_words)));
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

std::string write_report(Report const& report) {
    Json files = Json::object();
    for (auto const& [name, outcome] : report.files) {
        files[name] = Json{{"state", k_state_words[static_cast<std::size_t>(outcome.state)]},
                           {"detail", outcome.detail}};
    }
    return base::to_pretty_json(Json{{"files", std::move(files)}});
}

}  // namespace varneth::port_pack
