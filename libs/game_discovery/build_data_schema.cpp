/*
 * Reads only the `schema` field of a build-data file and accepts the value 1. Every refusal starts
 * with the file's name.
 */
#include "game_discovery/build_data_schema.hpp"

#include <cstdint>
#include <optional>

namespace varneth::game_discovery {

Result<void> check_build_data_schema(std::string_view file, base::JsonDocument const& document) {
    auto header = base::RecordReader::open(document.root(), {"schema"}, {.description = "struct Header", .document = &document});
    if (!header) {
        return fail("{}: {}", file, header.error());
    }
    auto schema = header->optional<std::uint64_t>("schema");
    if (!schema) {
        return fail("{}: {}", file, schema.error());
    }
    // Two layers: the outer result failed above if the field was unreadable, and the inner
    // optional is empty if the field is absent. Only past both does `**schema` give the number.
    if (!*schema) {
        return fail("{} has no build-data schema; it was written by an older game build. Fetch this build's SDK again",
                    file);
    }
    if (**schema != 1) {
        return fail("{} has build-data schema {}; this program reads schema 1. Use the tool and launcher made for that "
                    "game build",
                    file, **schema);
    }
    return {};
}

}  // namespace varneth::game_discovery
