// The three data roots of the launcher, in this order: the launcher's own data folder,
// Varneth's data folder (the game root) and the folder native mods are built under.
#pragma once

#include <filesystem>

namespace varneth::data_location {

struct Roots {
    std::filesystem::path launcher;
    std::filesystem::path game;
    std::filesystem::path build;

    bool operator==(Roots const&) const = default;
};

}  // namespace varneth::data_location
