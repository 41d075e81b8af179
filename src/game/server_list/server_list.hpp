// An instance's multiplayer server list, `servers.dat`: an uncompressed NBT file whose
// root compound holds the list `servers` of one compound per server ("name", "ip",
// "icon", "hidden"). Read and written with the launcher's NBT limits.
// Thread rule: pure functions and whole-file reads.
#pragma once

#include <filesystem>
#include <string>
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

}  // namespace varneth::server_list
