#include "content/mod_browser/mrpack_index.hpp"

#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "port_pack/pack_readers.hpp"

namespace varneth::mod_browser {

namespace {

constexpr std::string_view k_index = "modrinth.index.json";
// An index lists every file of a pack; no real one comes near this.
constexpr std::size_t k_index_limit = 64u << 20;

}  // namespace

Result<nlohmann::ordered_json> read_mrpack_index(archives::ZipArchive const& archive) {
    auto entry = archive.find(k_index);
    if (!entry) {
        return fail("It has no {}: not a .mrpack.", k_index);
    }
    auto text = TRY(archive.read(*entry, k_index_limit + 1));
    if (text.size() > k_index_limit) {
        return fail("{}: it is larger than 64 MiB", k_index);
    }
    if (!base::is_valid_utf8(text)) {
        return fail("{}: stream did not contain valid UTF-8", k_index);
    }
    auto value = base::parse_json(text);
    if (!value) {
        return fail("{}: {}", k_index, value.error());
    }
    if (!value->is_object()) {
        return fail("{}: invalid type: {}, expected a JSON object", k_index, base::kind_of(*value));
    }
    // A pack of another index format is refused here, before its keys are read as format 1's.
    TRY(port_pack::check_modrinth_format(*value));
    return std::move(*value);
}

}  // namespace varneth::mod_browser
