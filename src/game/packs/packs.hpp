// The resource packs (`resourcepacks`) and shader packs (`shaderpacks`) of an
// instance's game folder, and which of them the game has on: a resource pack is on
// while "file/{name}" stands in the `resourcePacks` line of `options.txt` (the last
// one on top), a shader pack while `pickedShaderPack` of `varneth-graphics.txt` names
// it. Listed, found by the name a user typed, copied in, switched, moved to the trash.
// Guarantees: a pack is always one plain entry of its kind's folder, whatever name
// reaches these functions; switching rewrites only the lines it changes, every other
// line of the options files stays byte for byte; nothing is deleted outright.
// Thread rule: any thread; blocking file work. The caller keeps others off the folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"

namespace varneth::packs {

namespace fs = std::filesystem;

enum class PackKind { Resource, Shader };

// "resourcepacks" or "shaderpacks": the folder of the kind in a game folder.
std::string_view pack_folder_name(PackKind kind);

struct InstancePack {
    // The file's or folder's name in its kind's folder; the pack's key.
    std::string file_name;
    fs::path path{};
    // The title shown: a Varneth shader pack's own name, else the file name.
    std::string name{};
    // A resource pack's `pack.mcmeta` description as plain text; for a shader pack
    // "Varneth shader pack" or "shaders/ format".
    std::string description{};
    // A resource pack's `pack.png`, as stored.
    std::optional<std::string> icon{};
    PackKind kind = PackKind::Resource;
    bool enabled = false;
    // The shader API a Varneth shader pack's manifest says it was made for; none for
    // any other pack, or when the manifest can't be read.
    std::optional<std::string> api{};
    // Why the pack doesn't run with the game it is listed for. The store knows only the
    // pack; a caller that knows the game fills it in.
    std::optional<std::string> problem{};
};

// The packs of one kind, sorted by name ignoring ASCII case, equal names by file name;
// names beginning with "." are skipped. None when the folder is missing or unreadable.
// What an add killed part-way left staged there is removed first.
std::vector<InstancePack> read_packs(fs::path const& game_folder, PackKind kind);

// The pack whose file name is `text`, else the first whose name equals it ignoring
// ASCII case: "No pack {text} in {folder}" otherwise.
Result<InstancePack> find_pack(fs::path const& game_folder, std::string_view text, PackKind kind);

// Copies a .zip (a resource pack with `pack.mcmeta`, a shader pack with `shaders/`) or
// a .vshader into its kind's folder under its own name, or "{stem} (n){extension}"
// from n = 2 when that is taken. The copy is off. It is made whole and checked under a
// staging name (`base::StagedFile`, one no reader of a pack folder takes) before it
// takes its own, so a kill leaves the pack whole or absent, and the next add or look
// sweeps what a gone process staged. A failure comes before the pack is in place.
Result<InstancePack> add_pack_file(fs::path const& game_folder, fs::path const& file);

// Turns the pack on (a resource pack goes on top, a shader pack replaces the one that
// was on) or off. "{path}: {error}" when an options file can't be read or written.
Result<void> write_pack_selection(fs::path const& game_folder, InstancePack const& pack, bool on);

// Turns the pack off when it is on (a failure stops here), then moves it to the trash:
// "Could not move {file} to the trash: {error}".
Result<void> trash_pack(fs::path const& game_folder, InstancePack const& pack);

// The parsed `pack.mcmeta` of a pack file or folder; none when it can't be read.
std::optional<nlohmann::json> read_pack_meta(fs::path const& pack);

// `pack.description` of a parsed meta as plain text: a string, or a text component's
// "text" with its "extra" parts, or a list of either; empty without one.
std::string pack_description(nlohmann::json const& meta);

}  // namespace varneth::packs
