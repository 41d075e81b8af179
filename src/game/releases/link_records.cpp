#include "game/releases/link_records.hpp"

#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::releases {

namespace {

bool is_three_number_groups(std::string_view text) {
    int groups = 0;
    std::size_t start = 0;
    while (true) {
        auto end = text.find('.', start);
        auto group = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (group.empty() || group.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        ++groups;
        if (end == std::string_view::npos) {
            return groups == 3;
        }
        start = end + 1;
    }
}

}  // namespace

Result<Links> read_links(std::string_view text) {
    auto document = TRY(base::parse_json(text));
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

std::optional<std::string> min_launcher_of(std::string_view text) {
    auto document = base::parse_json(text, {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    auto found = document->find("min_launcher");
    if (found == document->end() || !found->is_string()) {
        return std::nullopt;
    }
    std::string_view value = found->get_ref<std::string const&>();
    if (value.starts_with("launcher@")) {
        value.remove_prefix(9);
    }
    return is_three_number_groups(value) ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace varneth::releases
