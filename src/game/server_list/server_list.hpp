// An instance's multiplayer server list, `servers.dat`: an uncompressed NBT file whose
// root compound holds the list `servers` of one compound per server ("name", "ip",
// "icon", "hidden"). Read and written with the launcher's NBT limits.
// Thread rule: pure functions and whole-file reads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "game_files/nbt.hpp"

namespace varneth::server_list {

// The entries of the list in file order; fails when the file can't be read or parsed,
// or when its top level is not a compound.
Result<std::vector<core::NbtCompound>> read_servers_dat(std::filesystem::path const& file);

// Whether the entry's `hidden` tag is a non-zero integer (byte, short, int or long).
bool is_hidden(core::NbtCompound const& entry);

// The bytes of an uncompressed `servers.dat` holding the entries that are not hidden.
Result<std::string> encode_server_list(std::vector<core::NbtCompound> const& entries);

// The entries of the game folder's `servers.dat`; none when there is no such file.
Result<std::vector<core::NbtCompound>> load_server_list(std::filesystem::path const& game_folder);

// Adds a server, both texts trimmed: after the last entry that is not hidden (the
// game keeps its hidden entries, such as a LAN world, at the end). "A server needs an
// address." for an empty address; an empty name becomes "Minecraft Server".
Result<void> add_server_entry(std::vector<core::NbtCompound>& list, std::string_view name, std::string_view address);

// Writes every entry, hidden ones too, as the game writes it: `servers.dat_new` first,
// then the previous file kept as `servers.dat_old`, then the new one in its place.
Result<void> save_server_list(std::vector<core::NbtCompound> const& list, std::filesystem::path const& game_folder);

}  // namespace varneth::server_list
