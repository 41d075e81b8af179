/*
 * Reads what the carry step needs from jars: the loader's common tags, and the namespaces a mod's
 * jar uses beside its own id. Both walk a zip's entries by name first and read only the JSON
 * entries that matter, under a size cap and a budget for each jar. An entry that can't be read is
 * skipped, so one bad file doesn't spoil the rest. `jar_namespaces` opens the jar and leaves the
 * decision to `extra_namespaces`, which relies on `split_pack_path` to take names apart.
 */
#include "port_pack/pipeline/carry_inputs.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "port_pack/archive_entries.hpp"
#include "port_pack/zip_intake.hpp"

namespace varneth::port_pack::pipeline {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// 16 MiB for one entry; the budget below is 1 GiB and starts afresh with each jar.
constexpr std::uint64_t k_tag_file_cap = 16ull << 20;
constexpr std::uint64_t k_jar_budget = 1ull << 30;

constexpr std::string_view k_tag_prefix = "data/c/tags/";

}  // namespace

LoaderTags read_loader_common_tags(fs::path const& port) {
    LoaderTags tags;
    std::error_code error;
    // With the error code given, a missing loader folder yields an empty walk, and so empty tags,
    // instead of an exception.
    for (auto const& entry : fs::directory_iterator(port / "loader", error)) {
        auto archive = open_zip_checked(entry.path());
        if (!archive) continue;
        std::uint64_t budget = k_jar_budget;
        for (std::size_t index = 0; index < (*archive)->size(); ++index) {
            std::string_view name = (*archive)->name(index);
            // The prefix has 12 characters and ".json" 5, so a shorter name than 17 would make the
            // length computed below wrap around.
            if (name.size() <= 16 || !name.starts_with(k_tag_prefix) || !name.ends_with(".json")) continue;
            auto rest = name.substr(k_tag_prefix.size(), name.size() - k_tag_prefix.size() - 5);
            // The registry is one path part, or two below worldgen. "item/ingots/iron" splits into
            // "item" and "ingots/iron"; "worldgen/biome/is_hot" into "worldgen/biome" and
            // "is_hot".
            std::size_t parts = rest.size() >= 9 && rest.starts_with("worldgen/") ? 2 : 1;
            std::size_t cut = 0;
            bool enough = true;
            for (std::size_t i = 0; i < parts && enough; ++i) {
                auto slash = rest.find('/', cut);
                enough = slash != std::string_view::npos;
                if (enough) cut = slash + 1;
            }
            // `cut` is where the tag's own name starts; a path with too few parts or nothing after
            // the last slash is no tag.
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

// "data/c/tags/x.json" gives data, c and "tags/x.json". Folder entries, other roots and names with
// nothing below the namespace give nothing.
std::optional<PackPath> split_pack_path(std::string_view name) {
    auto first = name.find('/');
    if (first == std::string_view::npos) return std::nullopt;
    auto root = name.substr(0, first);
    if (root != "data" && root != "assets") return std::nullopt;
    auto second = name.find('/', first + 1);
    if (second == std::string_view::npos || second + 1 >= name.size() || name.ends_with('/')) return std::nullopt;
    return PackPath{root, name.substr(first + 1, second - first - 1), name.substr(second + 1)};
}

// A namespace with files in the jar is only a candidate; it is returned once something already
// claimed refers to it. The mod's own id is never in the result, and an empty `known` rules
// nothing out.
std::vector<std::string> extra_namespaces(archives::ZipArchive const& archive, std::string_view mod_id,
                                          std::function<bool(std::string_view)> const& known) {
    static constexpr std::array<std::string_view, 6> k_shared = {"c", "forge", "fabric", "varneth", "neoforge",
                                                                 "minecraft"};
    std::set<std::string> candidates;
    for (auto const& name : archive.names()) {
        auto parts = split_pack_path(name);
        if (!parts || parts->name_space == mod_id) continue;
        // Adding to another namespace's tags is no sign of owning it.
        if (parts->root == "data" && parts->rest.starts_with("tags/")) continue;
        if (std::ranges::find(k_shared, parts->name_space) != k_shared.end()) continue;
        if (known && known(parts->name_space)) continue;
        candidates.emplace(parts->name_space);
    }
    std::vector<std::string> result;
    if (candidates.empty()) return result;
    std::vector<std::pair<std::string, std::string>> texts;
    std::uint64_t budget = k_jar_budget;
    for (std::size_t index = 0; index < archive.size(); ++index) {
        auto const& name = archive.name(index);
        auto parts = split_pack_path(name);
        if (!parts || !name.ends_with(".json")) continue;
        std::string label;
        if (parts->root == "data" && (parts->name_space == "c" || parts->name_space == "minecraft") &&
            parts->rest.starts_with("tags/")) {
            // Common and game tag files get the empty label, which is claimed from the start, so a
            // reference in them counts at once.
            label = "";
        } else if (parts->name_space == mod_id || candidates.contains(std::string(parts->name_space))) {
            label = std::string(parts->name_space);
        } else {
            continue;
        }
        auto bytes = read_entry_capped(archive, index, k_tag_file_cap, budget);
        if (bytes) texts.emplace_back(std::move(label), std::move(*bytes));
    }
    std::set<std::string> claimed{"", std::string(mod_id)};
    bool found = true;
    // Repeats until a pass claims nothing, since each new namespace brings its own files in as
    // evidence. If mod a's files name "b:x" and b's files name "d:y", b is claimed first and then
    // d; without the first reference neither would be.
    while (found && !candidates.empty()) {
        found = false;
        for (auto const& candidate : candidates) {
            // The opening quote keeps "b:" from matching inside "ab:x"; the second form catches
            // tag references.
            auto plain = "\"" + candidate + ":";
            auto tagged = "\"#" + candidate + ":";
            bool referred = std::ranges::any_of(texts, [&](auto const& text) {
                return claimed.contains(text.first) &&
                       (text.second.find(plain) != std::string::npos || text.second.find(tagged) != std::string::npos);
            });
            if (referred) {
                // `candidate` refers into the set, so it is copied out before the erase, and the
                // loop is left because its iterator is gone.
                result.push_back(candidate);
                claimed.insert(candidate);
                candidates.erase(candidate);
                found = true;
                break;
            }
        }
    }
    std::ranges::sort(result);
    return result;
}

Result<std::vector<std::string>> jar_namespaces(fs::path const& jar, std::string_view mod_id,
                                                std::function<bool(std::string_view)> const& known) {
    auto archive = open_zip_checked(jar);
    if (!archive) return fail("{}: {}", base::utf8_lossy(jar.native()), archive.error());
    return extra_namespaces(**archive, mod_id, known);
}

// Takes plain strings and the `id` of objects, in order and with any leading "#" kept; other
// elements are dropped, and a value that is no array gives an empty list.
std::vector<std::string> tag_value_ids(Json const& values) {
    std::vector<std::string> ids;
    if (!values.is_array()) return ids;
    for (auto const& value : values) {
        if (value.is_string()) {
            ids.push_back(value.get<std::string>());
        } else if (value.is_object() && value.contains("id") && value["id"].is_string()) {
            ids.push_back(value["id"].get<std::string>());
        }
    }
    return ids;
}

// Replaces an outcome already stored under the key.
void mark_pack_unsupported(std::map<std::string, Outcome>& outcomes, std::string const& key, std::string reason) {
    outcomes[key] = {OutcomeState::Unsupported, std::move(reason)};
}

}  // namespace varneth::port_pack::pipeline
