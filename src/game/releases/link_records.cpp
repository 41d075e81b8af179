/*
 * Turns JSON text into a Links record and stops at the first fault, which TRY hands back to the
 * caller. No partly filled record ever leaves the reader.
 */
#include "game/releases/link_records.hpp"

#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::releases {

Result<Links> read_links(std::string_view text) {
    auto document = TRY(base::parse_json(text));
    // The order of this list is also the order of the values when the record comes as an array, so
    // ["d", "s", ...] gives discord "d" and sponsor "s". Reordering it changes how such arrays are
    // read.
    auto reader = TRY(base::RecordReader::open(
        document, {"discord", "sponsor", "website", "roadmap", "docs", "official_server", "official_server_previous"},
        {.positional = base::Positional::Allowed, .description = "struct Links"}));
    Links links;
    links.discord = TRY(reader.required<std::string>("discord"));
    links.sponsor = TRY(reader.required<std::string>("sponsor"));
    links.website = TRY(reader.required<std::string>("website"));
    links.roadmap = TRY(reader.required<std::string>("roadmap"));
    links.docs = TRY(reader.required<std::string>("docs"));
    links.official_server = TRY(reader.required<std::string>("official_server"));
    links.official_server_previous =
        TRY(base::read_text_list(*TRY(base::required_raw(reader, "official_server_previous"))));
    return links;
}

}  // namespace varneth::releases
