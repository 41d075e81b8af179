// What the launcher tells the game about cosmetics, in Varneth's data folder: three
// switches of "varneth-extras.txt" (whether others see the player's cosmetics, how the
// game shows other players' cosmetics, whether it hides their trails and auras), the
// per-account confirmation file "cosmetics-visible.txt", and the switch that offers the
// wardrobe at all. Readers never fail: an unreadable file gives the defaults. The
// extras file is written through its one writer (game_files/extras.hpp), under its lock.
// Thread rule: any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace varneth::cosmetic_items {

enum class OthersCosmetics { Shown, NameTags, Hidden };

struct CosmeticsExtras {
    bool mine = true;
    std::optional<OthersCosmetics> others;
    bool hide_fx = false;

    bool operator==(CosmeticsExtras const&) const = default;
};

CosmeticsExtras parse_cosmetics_extras(std::string_view text);
CosmeticsExtras read_cosmetics_extras(std::filesystem::path const& folder);
Result<void> write_cosmetics_extras(CosmeticsExtras const& extras, std::filesystem::path const& folder);
Result<void> write_cosmetics_visible(std::filesystem::path const& folder, std::string_view account, bool visible);
bool read_varneth_listed(std::filesystem::path const& folder);

// VARNETH_COSMETICS is exactly "1"; read at every call.
bool cosmetics_enabled();

}  // namespace varneth::cosmetic_items
