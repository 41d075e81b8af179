// The in-memory entry of one instance, as every list, lookup and change hands it
// around: its id, kind, display name, folders and the values of its stored record
// (`InstanceRecord` in `instances.json`), with the defaults an instance without a
// record gets. Also the few pure helpers over such entries: the folder name a display
// name becomes, and the environment map written as one line.
// Thread rule: plain values and pure functions.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "game/instances/instance_records.hpp"

namespace varneth::instances {

namespace fs = std::filesystem;

// One stored record of `instances.json`.
using Meta = InstanceRecord;

enum class InstanceKind {
    // The game's own instance, "varneth", playing in Varneth's data folder itself.
    Main,
    // A folder under `instances/` of Varneth's data folder; its id is the folder name.
    Folder,
    // A ported pack, "port:<name>".
    Port,
    // An installed pack, "pack:<name>".
    Pack,
};

inline constexpr std::string_view k_main_id = "varneth";

// The record an instance takes to the Trash inside its folder: a store of that one
// instance, so the folder the Trash gives back still says what it was. A write of it
// cut off by a kill leaves its temporary beside it.
inline constexpr std::string_view k_kept_record = ".varneth-instance.json";

struct Instance {
    std::string id;
    InstanceKind kind = InstanceKind::Main;
    // The record's name when set, else the kind's default name.
    std::string name;
    // What removal moves to the trash.
    fs::path folder{};
    // Where the game runs.
    fs::path home{};
    std::optional<InstanceIcon> icon{};
    std::optional<std::string> group{};
    std::optional<std::string> version{};
    // `nightly` when the record names none.
    Channel channel = Channel::Nightly;
    std::optional<Profile> native_profile{};
    Launch launch{};
    // Set for a Minecraft: Java Edition instance.
    std::optional<JavaGame> java{};
    std::uint64_t played_secs = 0;
    std::optional<std::chrono::system_clock::time_point> last_played{};

    bool is_java() const { return java.has_value(); }
    bool operator==(Instance const&) const = default;
};

// A port or a pack found on disk: its name (in the id), display name and folder.
struct PackFolder {
    std::string name;
    std::string display_name;
    fs::path folder;
};

// The entry of `id` with the stored record applied, when the store has one.
Instance instance_summary(Store const* store, std::string_view id, std::string_view default_name,
                          InstanceKind kind, fs::path folder, fs::path home);

// A port's entry: id "port:<name>", home <folder>/home.
Instance port_instance(Store const* store, PackFolder const& port);
// A pack's entry: id "pack:<name>", home <folder>/home.
Instance pack_instance(Store const* store, PackFolder const& pack);

// The folder base name of a display name: its runs of ASCII letters and digits,
// lower-cased and joined with "-", at most 64 characters of them (no "-" left at the
// cut); "pack" when there is none.
std::string folder_slug(std::string_view name);

// Every entry as NAME=value, or NAME="value" (backslashes doubled, double quotes
// escaped) when the value holds white space, a quote or a backslash; joined by spaces.
std::string format_launch_env(std::map<std::string, std::string> const& env);

// Played time for people: "under a minute" below a minute, "{m} min" below an hour,
// "{h} h {mm} min" below 100 hours, else "{h} h". The unit words stay untranslated.
std::string format_play_duration(std::uint64_t seconds);

}  // namespace varneth::instances
