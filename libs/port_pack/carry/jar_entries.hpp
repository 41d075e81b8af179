// The one-mod carry's walk over a jar, entry by entry: what is no content is dropped
// without a trace (classes, metadata, folders, names that could leave the package),
// what the package may not take is set aside in `outside/` with its reason, and the
// rest is carried into the package under its new-layout name. At most one entry is in
// memory at a time: 64 MiB an entry, 1 GiB a jar; more ends the carry.
// Thread rule: an open archive belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archives/zip_archive.hpp"
#include "base/result.hpp"
#include "port_pack/carry/carried_files.hpp"
#include "port_pack/carry/carry_report.hpp"

namespace varneth::port_pack::carry {

inline constexpr std::uint64_t k_carried_entry_cap = 64ull << 20;
inline constexpr std::uint64_t k_carried_jar_budget = 1ull << 30;

struct JarWalk {
    // The jar's entry names as listed, so a rename never lands on an entry it holds.
    std::set<std::string> names;
    bool old_layout = false;
    std::vector<std::string> own_namespaces;
    std::uint64_t budget = k_carried_jar_budget;
    // The mod's own carvers of types only its Java code makes: id to type.
    std::map<std::string, std::string> carvers;
    // Whether a recipe with `neoforge:conditions` comes over.
    std::function<bool(std::string_view path, Json const& recipe)> recipe_loads;
    // The per-folder upgrades of a carried file, given its package path; may rewrite it.
    std::function<Result<void>(std::string const& path, std::string& bytes)> upgrade;
};

// `data/{ns}/worldgen/carver/{rest}` for a configured carver, `.../feature/{rest}` for a
// configured feature; none for anything else.
std::optional<std::string> renamed_worldgen_path(std::string_view path);
// Whether a package-relative name is one the package may hold: no empty or ".."
// segment, no ":" or backslash, nothing a folder can't hold safely.
bool is_safe_entry_path(std::string_view path);

// The reason a carver the game can't generate is set aside, or none.
std::optional<std::string> custom_carver_refusal(std::string_view path, std::map<std::string, std::string> const& carvers);

// The reason a biome modifier whose biomes only the mod's Java picks is set aside.
// Also known as `temperature_modifier_refusal`.
std::optional<std::string> biome_modifier_refusal(Json const& modifier);

// Every entry of the jar sorted into `package`, `outside` or nothing, in entry order.
// Fails with "{path}: {error}" on an entry over its limit, unreadable, or unwritable.
Result<void> sort_jar_entries(archives::ZipArchive const& archive, JarWalk& walk, CarryReport& report,
                              RootWriter const& package, RootWriter const& outside);

}  // namespace varneth::port_pack::carry
