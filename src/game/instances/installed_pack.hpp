// The record `pack.json` of a modpack installed from Varneth's mod index, in its folder
// under `varneth-packs`: which pack, which version, from which file, and the mods that
// came with it. A folder whose record doesn't read is not taken as an installed pack.
// Thread rule: plain values and pure functions, besides the file helpers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::instances {

// The installed pack record (not the installed-content list of `mod-browser.json`).
struct Installed {
    // The pack's project id in the mod index.
    std::string id;
    std::string name;
    std::string version;
    // SHA-256 of the pack's file, as the index lists it.
    std::string sha256{};
    // "{mod id} {version}" of each mod installed with the pack.
    std::vector<std::string> mods{};

    bool operator==(Installed const&) const = default;
};

// Every key required; other keys passed over; exactly one JSON value.
Result<Installed> read_installed_pack(std::string_view text);
// Pretty with two spaces, keys in the record's order.
std::string installed_pack_json(Installed const& pack);

// {folder}/pack.json; "{path}: {error}" when it can't be read or doesn't read.
Result<Installed> load_installed_pack(std::filesystem::path const& folder);
// {folder}/pack.json, written whole.
Result<void> save_installed_pack(std::filesystem::path const& folder, Installed const& pack);

}  // namespace varneth::instances
