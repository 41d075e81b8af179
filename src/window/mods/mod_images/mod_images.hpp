// The mod browser's pictures from the network (project icons, gallery shots): fetched
// only from the picture servers allowed here, kept as small PNG thumbnails in
// `mod-browser/images` of the launcher's data folder with their validators, fresh for
// seven days and asked again with a conditional request after that. The folder is held
// under 128 MiB after every write, oldest files going first.
// Guarantees: an address that isn't a plain https address on an allowed server is never
// requested; a reply body over 8 MiB, or a picture over 8192 pixels a side or 256 MiB
// once decoded, is refused before it is decoded whole; a failed fetch leaves an older picture as it was.
// Thread rule: the fetches block the calling worker thread; no lock is taken around the
// folder (every picture is replaced whole).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::mod_images {

inline constexpr std::size_t k_longest_address = 2048;
inline constexpr std::size_t k_largest_reply = std::size_t{8} << 20;
inline constexpr std::uint32_t k_largest_side = 8192;
// What a downloaded picture may take once decoded.
inline constexpr std::uint64_t k_largest_decode = std::uint64_t{256} << 20;
inline constexpr std::uint64_t k_largest_cache = std::uint64_t{128} << 20;
inline constexpr std::int64_t k_fresh_seconds = 604800;

// `mod-browser/images` under the launcher's data folder.
std::filesystem::path image_cache_folder(std::filesystem::path const& launcher_home);
// The picture file of an address at a size: "{SHA-1 of the address}-{size}.png".
std::filesystem::path image_cache_path(std::filesystem::path const& launcher_home, std::string_view url,
                                       std::uint32_t size);
// That path when it is a regular file.
std::optional<std::filesystem::path> cached_image_path(std::filesystem::path const& launcher_home,
                                                       std::string_view url, std::uint32_t size);
// True when the picture file was last changed more than seven days ago; a file whose
// time can't be read or lies in the future is not stale.
bool cached_image_is_stale(std::filesystem::path const& launcher_home, std::string_view url, std::uint32_t size);

// Nothing when the address may be fetched, else why not: "not on Modrinth's or
// CurseForge's image servers over HTTPS" or "not a plain URL" (untranslated, for the
// failure text that names the address).
std::optional<std::string> image_source_refusal(std::string_view url);

// A fresh picture file of the address at the size: the cached one while it is fresh,
// else fetched (conditionally when an older one is there) and stored.
Result<std::filesystem::path> fetch_cached_image(std::filesystem::path const& launcher_home, std::string const& url,
                                                 std::uint32_t size);

// Decodes the bytes, scales the picture down to fit the size (never up) and writes it
// as the address's picture file; then prunes the folder.
Result<std::filesystem::path> store_image_thumbnail(std::filesystem::path const& launcher_home, std::string_view url,
                                                    std::uint32_t size, std::span<std::uint8_t const> bytes);

// Deletes the oldest files (then the smallest, then by path) while the folder holds
// more than 128 MiB.
void prune_image_cache(std::filesystem::path const& folder);

// PNG bytes of the picture scaled to fit size × size, or nothing when it can't be read
// within the side and decoded-memory limits.
std::optional<std::string> decode_icon_thumbnail(std::span<std::uint8_t const> bytes, std::uint32_t size,
                                                 std::uint32_t side_limit, std::uint64_t memory_limit);

// What a pack's icon and a picture the player picks are shrunk to.
inline constexpr std::uint32_t k_instance_icon_side = 128;

// Gives an instance made from a pack the pack's picture: when the folder has no
// `icon.png` yet, the picture at the address is fetched through the cache, shrunk to
// 128 pixels and written there whole. Every failure leaves the instance without a
// picture, unreported: a pack plays the same without one.
void adopt_pack_icon(std::filesystem::path const& launcher_home, std::filesystem::path const& instance_folder,
                     std::string const& url);

// PNG bytes of a picture file the player picked, shrunk to fit 128 pixels, or "That
// file isn't a picture the launcher can read (PNG, JPEG, GIF, WebP)." (translated).
Result<std::string> icon_from_picture_file(std::span<std::uint8_t const> bytes);

}  // namespace varneth::mod_images
