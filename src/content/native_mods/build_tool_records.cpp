#include "content/native_mods/build_tool_records.hpp"

#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::native_mods {

namespace {

using Json = nlohmann::ordered_json;
using base::RecordReader;

Result<Span> read_span(Json const& value);

Result<Expansion> read_expansion_value(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"span"},
                                         {.positional = base::Positional::Allowed, .description = "struct Expansion"}));
    return Expansion{TRY(read_span(*TRY(base::required_raw(reader, "span"))))};
}

Result<Span> read_span(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"file_name", "expansion"}, {.description = "struct Span"}));
    Span span;
    span.file_name = TRY(reader.required<std::string>("file_name"));
    if (auto const* expansion = base::optional_raw(reader, "expansion")) {
        span.expansion = std::make_unique<Expansion>(TRY(read_expansion_value(*expansion)));
    }
    return span;
}

}  // namespace

Result<std::unique_ptr<Expansion>> read_expansion(std::string_view text) {
    auto document = TRY(base::parse_json(text));
    return std::make_unique<Expansion>(TRY(read_expansion_value(document)));
}

Result<std::string> write_crate_plan(CratePlan const& plan) {
    Json externs = Json::object();
    for (auto const& [crate, library] : plan.externs) {
        externs[crate] = TRY(base::path_text(library));
    }
    Json json = Json::object();
    json["externs"] = std::move(externs);
    json["link_args"] = plan.link_args;
    try {
        return json.dump();
    } catch (Json::exception const&) {
        return fail("invalid UTF-8 in a link argument");
    }
}

}  // namespace varneth::native_mods
