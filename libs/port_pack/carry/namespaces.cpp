/*
 * Finds the foreign namespaces a jar really uses. Entry names give the candidates, then the JSON
 * texts decide: a candidate counts once text that is already claimed refers to it, starting from
 * the mod's own files and the shared tags. `jar_namespaces` only opens the archive and hands it to
 * `extra_namespaces`.
 */
#include "port_pack/carry/namespaces.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "base/text.hpp"
#include "port_pack/archive_entries.hpp"
#include "archives/zip_intake.hpp"

namespace varneth::port_pack::carry {

namespace {

namespace fs = std::filesystem;

// 16 MiB, the cap given to each entry's read; the value below is 1 GiB, the budget for one jar.
constexpr std::uint64_t k_namespace_text_cap = 16ull << 20;
constexpr std::uint64_t k_namespace_jar_budget = 1ull << 30;

}  // namespace

// "data/gems/recipe/ruby.json" gives "data", "gems" and "recipe/ruby.json". The parts are views
// into `name`, so its characters must outlive them.
std::optional<PackPath> split_pack_path(std::string_view name) {
    auto first = name.find('/');
    if (first == std::string_view::npos) return std::nullopt;
    auto root = name.substr(0, first);
    if (root != "data" && root != "assets") return std::nullopt;
    auto second = name.find('/', first + 1);
    if (second == std::string_view::npos || second + 1 >= name.size() || name.ends_with('/')) return std::nullopt;
    return PackPath{root, name.substr(first + 1, second - first - 1), name.substr(second + 1)};
}

std::vector<std::string> extra_namespaces(archives::ZipArchive const& archive, std::string_view mod_id,
                                          std::function<bool(std::string_view)> const& known) {
    static constexpr std::array<std::string_view, 6> k_shared = {"c", "forge", "fabric", "varneth", "neoforge",
                                                                 "minecraft"};
    std::set<std::string> candidates;
    for (auto const& name : archive.names()) {
        auto parts = split_pack_path(name);
        if (!parts || parts->name_space == mod_id) continue;
        // A data tag under a foreign namespace makes no candidate, so a jar that only extends
        // another mod's tags doesn't claim that mod.
        if (parts->root == "data" && parts->rest.starts_with("tags/")) continue;
        if (std::ranges::find(k_shared, parts->name_space) != k_shared.end()) continue;
        if (known && known(parts->name_space)) continue;
        candidates.emplace(parts->name_space);
    }
    std::vector<std::string> result;
    // Without candidates no entry has to be read.
    if (candidates.empty()) return result;
    std::vector<std::pair<std::string, std::string>> texts;
    std::uint64_t budget = k_namespace_jar_budget;
    for (std::size_t index = 0; index < archive.size(); ++index) {
        auto const& name = archive.name(index);
        auto parts = split_pack_path(name);
        if (!parts || !name.ends_with(".json")) continue;
        std::string label;
        if (parts->root == "data" && (parts->name_space == "c" || parts->name_space == "minecraft") &&
            parts->rest.starts_with("tags/")) {
            label = "";
        } else if (parts->name_space == mod_id || candidates.contains(std::string(parts->name_space))) {
            label = std::string(parts->name_space);
        } else {
            continue;
        }
        auto bytes = read_entry_capped(archive, index, k_namespace_text_cap, budget);
        // An entry that can't be read is dropped, and references in it go unseen.
        if (bytes) texts.emplace_back(std::move(label), std::move(*bytes));
    }
    std::set<std::string> claimed{"", std::string(mod_id)};
    bool found = true;
    while (found && !candidates.empty()) {
        found = false;
        for (auto const& candidate : candidates) {
            // The leading quote keeps "moreores:x" from counting as a reference to `ores`. The
            // second form is how a tag is referred to.
            auto plain = "\"" + candidate + ":";
            auto tagged = "\"#" + candidate + ":";
            bool referred = std::ranges::any_of(texts, [&](auto const& text) {
                return claimed.contains(text.first) &&
                       (text.second.find(plain) != std::string::npos || text.second.find(tagged) != std::string::npos);
            });
            if (referred) {
                // `candidate` refers into the set, so it is copied before the erase, and the break
                // leaves the loop whose iterator the erase made invalid. The outer loop then
                // starts over: if the mod names `ores` and the files of `ores` name `dust`, `dust`
                // is claimed a round later.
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
    auto archive = archives::open_zip_checked(jar);
    if (!archive) return fail("{}: {}", base::utf8_lossy(jar.native()), archive.error());
    return extra_namespaces(**archive, mod_id, known);
}

}  // namespace varneth::port_pack::carry
