// What the port knows of a mod's jar and how it classes the mod, as JSON records of
// the port folder: the jar's metadata (`JarInfo`) and the count of its entries by kind
// (`Census`) inside each row (`Record`) of `inventory.json`, and the check of one Java
// mod (`Check`, `check.json`) with the summary of its code (`Code`). Reading and
// writing follow the port files' rules of port_records.hpp.
// Thread rule: pure functions and whole-file reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::port_pack {

// Counts of a jar's entries by kind. `data_files` and `pack_mcmeta` read as 0 and false
// when absent.
struct Census {
    std::uint64_t blockstates = 0;
    std::uint64_t item_models = 0;
    std::uint64_t recipes = 0;
    std::uint64_t loot_tables = 0;
    std::uint64_t tags = 0;
    std::uint64_t worldgen = 0;
    std::uint64_t structures = 0;
    std::uint64_t languages = 0;
    std::uint64_t textures = 0;
    std::uint64_t sounds = 0;
    std::uint64_t classes = 0;
    std::uint64_t mixin_configs = 0;
    std::uint64_t data_files = 0;
    bool pack_mcmeta = false;

    bool operator==(Census const&) const = default;
};

// What a jar's metadata says of its mod; the texts may be empty.
struct JarInfo {
    std::string mod_id;
    std::string name{};
    std::string version{};
    std::string license{};
    // The mod ids the metadata declares as required.
    std::vector<std::string> depends{};
    Census census{};

    bool operator==(JarInfo const&) const = default;
};

// Kinds of behaviour found in a mod's code, in the order `check.json` lists them.
enum class FeatureKind : std::uint8_t {
    BlockBehaviour,
    BlockShape,
    ItemBehaviour,
    BlockEntity,
    Menu,
    Entity,
    Screen,
    Renderer,
    Worldgen,
    Recipe,
    Effect,
    Enchantment,
    Particle,
    Command,
    Network,
    Events,
    Mixin,
    Unread,
};

inline constexpr std::array<std::string_view, 18> k_feature_kind_names = {
    "block-behaviour", "block-shape", "item-behaviour", "block-entity", "menu",     "entity",
    "screen",          "renderer",    "worldgen",       "recipe",       "effect",   "enchantment",
    "particle",        "command",     "network",        "events",       "mixin",    "unread"};

std::string_view feature_kind_name(FeatureKind feature);

// The summary of a jar's classes.
struct Code {
    std::uint64_t classes = 0;
    // Counts by feature, kept and written in the order of the features' list; the scan
    // enters only the features it found.
    std::map<FeatureKind, std::uint64_t> features;
    std::set<std::string> events;
    std::map<std::string, std::vector<std::string>> examples;

    bool operator==(Code const&) const = default;
};

// The descriptor of the Mixin annotation, which marks a class as a mixin.
inline constexpr std::string_view k_mixin_marker = "Lorg/spongepowered/asm/mixin/Mixin;";

// Whether one of a class's UTF-8 constants is exactly the Mixin annotation's descriptor.
bool has_mixin_annotation(std::span<std::string const> constants);

enum class Verdict : std::uint8_t { Works, Partly, No };

// The check of one Java mod, `check.json`.
struct Check {
    std::string mod_id;
    std::string name{};
    std::string version{};
    // "neoforge", "forge", "fabric", "quilt" or empty.
    std::string loader{};
    std::string license{};
    Verdict verdict = Verdict::No;
    std::string summary{};
    std::vector<std::string> ports{};
    std::vector<std::string> skipped{};
    std::vector<std::string> depends{};
    std::vector<std::string> namespaces{};
    Code code{};

    bool operator==(Check const&) const = default;
};

// `check.json` read strictly: every key of `Check` and `Code` required, a key given
// twice refused, the verdict and each key of `features` one of their words exactly
// (a feature given twice keeps its later count); `events` sorted without repeats. Any error
// fails the whole check, so a half-read check is never reused.
Result<Check> read_check_json(std::string_view text);
// "{path}: {error}" on failure.
Result<Check> load_check_json(std::filesystem::path const& path);

std::string check_json_text(Check const& check);
// "{folder}/check.json: {error}" when the file can't be written.
Result<void> save_check_json(std::filesystem::path const& path, Check const& check);
// Writes `check.json` into the folder and gives the record back.
Result<Check> write_check(std::filesystem::path const& folder, Check check);

// "{path}: {error}", the path as the system spells it (bytes that are not UTF-8 shown
// as replacement characters).
std::string text_error_at(std::filesystem::path const& path, std::string_view error);

// One row of the port's inventory: one file of `pack.json`, the mod it is and how the
// port classes it.
struct Record {
    std::string key;
    std::string name;
    std::string version;
    std::string path;
    // "content", "library", "performance", "client-ui", "server-only", "integration",
    // "other", "unknown".
    std::string mod_class;
    // "data", "logic", "machines", "deep", "client", "none".
    std::string tier;
    std::string confidence;
    // "modrinth", "curseforge" or "file".
    std::string source;
    std::string license;
    std::string client;
    std::string server;
    std::vector<std::string> categories;
    std::vector<std::string> depends;
    std::vector<std::string> missing;
    std::uint64_t layer = 0;
    std::optional<std::filesystem::path> jar;
    std::optional<JarInfo> info;

    bool operator==(Record const&) const = default;
};

Result<std::vector<Record>> read_inventory_json(std::string_view text);
// "path contains invalid UTF-8 characters" for a jar path that can't be JSON text.
Result<std::string> inventory_json_text(std::vector<Record> const& rows);
// "{path}: {error}" on failure.
Result<std::vector<Record>> load_inventory(std::filesystem::path const& path);
Result<void> save_inventory(std::filesystem::path const& path, std::vector<Record> const& rows);

// The JSON forms of a jar's info, for records that carry one.
Result<JarInfo> read_jar_info_value(nlohmann::ordered_json const& value);
nlohmann::ordered_json jar_info_value(JarInfo const& info);

}  // namespace varneth::port_pack
