/*
 * Gathers the common tags defined by the jars in a port's loader folder, and records unsupported
 * outcomes for packs. Entries are filtered by name before their text is read, and each accepted
 * name is split into the registry and tag path that key the result.
 */
#include "content/port/pipeline/carry_inputs.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "port_pack/archive_entries.hpp"
#include "archives/zip_intake.hpp"

namespace varneth::port::pipeline {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using port_pack::Outcome;
using port_pack::State;
using port_pack::read_entry_text_capped;

constexpr std::uint64_t k_tag_file_cap = 16ull << 20;
constexpr std::uint64_t k_jar_budget = 1ull << 30;

constexpr std::string_view k_tag_prefix = "data/c/tags/";

}  // namespace

LoaderTags read_loader_common_tags(fs::path const& port) {
    LoaderTags tags;
    std::error_code error;
    // With the error code passed, a missing loader folder yields an empty range instead of an
    // exception.
    for (auto const& entry : fs::directory_iterator(port / "loader", error)) {
        auto archive = archives::open_zip_checked(entry.path());
        if (!archive) continue;
        std::uint64_t budget = k_jar_budget;
        for (std::size_t index = 0; index < (*archive)->size(); ++index) {
            std::string_view name = (*archive)->name(index);
            // The prefix has 12 characters and the suffix 5, so 17 is the least length for which
            // the subtraction below can't wrap.
            if (name.size() <= 16 || !name.starts_with(k_tag_prefix) || !name.ends_with(".json")) continue;
            auto rest = name.substr(k_tag_prefix.size(), name.size() - k_tag_prefix.size() - 5);
            // Registries under worldgen take two path segments: "worldgen/biome/is_sample" is cut
            // at 15 into "worldgen/biome" and "is_sample", while "item/ingots/sample" is cut at 5.
            std::size_t parts = rest.size() >= 9 && rest.starts_with("worldgen/") ? 2 : 1;
            std::size_t cut = 0;
            bool enough = true;
            for (std::size_t i = 0; i < parts && enough; ++i) {
                auto slash = rest.find('/', cut);
                enough = slash != std::string_view::npos;
                if (enough) cut = slash + 1;
            }
            // Drops names with too few slashes, and those such as "item/" with no tag name left.
            if (!enough || cut >= rest.size()) continue;
            auto text = read_entry_text_capped(**archive, index, k_tag_file_cap, budget);
            if (!text) continue;
            auto json = base::parse_json(*text, {.duplicate_keys = base::DuplicateKeys::LastWins});
            if (!json) continue;
            tags[std::string(rest.substr(0, cut - 1))][std::string(rest.substr(cut))] = std::move(*json);
        }
    }
    return tags;
}

void mark_pack_unsupported(std::map<std::string, Outcome>& outcomes, std::string const& key, std::string reason) {
    outcomes[key] = {State::Unsupported, std::move(reason)};
}

}  // namespace varneth::port::pipeline
