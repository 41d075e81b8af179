// Player heads: the 8 × 8 face of a player's skin for account rows, the servers page
// and the wardrobe. An account's own skin comes from Mojang's profile and texture
// services and is cached in a folder (`profile-heads`); anything else falls back to
// one of the game's default skins, read from the prepared client files.
// Skin addresses must be on the texture service's host with a `/texture/<hex>` path;
// one given as http is fetched over the texture service's https address (same host
// and path), and cached under the SHA-1 of the address as given.
// Nothing here fails: every problem ends in the default skin or in no picture, and
// `download_failed` tells the caller that asking again later may help.
// Thread rule: any thread; several may share one cache folder (files are written
// whole, without locks).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varneth::heads {

namespace fs = std::filesystem;

// 8 rows of 8 pixels, top row first, four bytes each (red, green, blue, alpha).
using Head = std::array<std::uint8_t, 8 * 8 * 4>;

struct HeadPicture {
    std::optional<Head> head;
    // The last download attempted produced no body.
    bool download_failed = false;
};

struct DefaultSkin {
    fs::path file;
    bool slim = false;
};

// Where profiles and skins are asked for: scheme and host, no trailing "/".
struct HeadServices {
    std::string session;
    std::string textures;

    // The endpoint table's session and texture services.
    static HeadServices standard();
};

// The index 0..17 of the game's default skin for a UUID (hyphens ignored), by the
// Java platform's UUID hash; nothing unless 32 hexadecimal digits remain.
std::optional<int> default_skin_index(std::string_view uuid);

// The default skin file of a UUID under the client folder, and whether it is slim.
std::optional<DefaultSkin> default_skin(fs::path const& client_folder, std::string_view uuid);

// The face of a default skin; nothing for an unusable UUID, file or image.
std::optional<Head> default_skin_head(fs::path const& client_folder, std::string_view uuid);

// The face of a skin image (at least 64 × 32), with its hat layer over it unless a
// legacy skin's whole overlay test area is opaque.
std::optional<Head> skin_head(std::string_view image_bytes);

// The head of an account: its `skin` address when known, else the cached or asked
// profile's, else the default skin.
HeadPicture account_head(std::string_view uuid, std::optional<std::string> const& skin, fs::path const& cache_folder,
                         fs::path const& client_folder, HeadServices const& services);

}  // namespace varneth::heads
