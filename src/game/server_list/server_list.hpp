// An instance's multiplayer server list, `servers.dat`: an uncompressed NBT file whose
// root compound holds the list `servers` of one compound per server ("name", "ip",
// "icon", "hidden"). Read and written with the launcher's NBT limits. Entries marked
// hidden (the game's own, such as a LAN world) are never shown, counted or matched,
// and keep their places in the file across every change.
// Thread rule: pure functions and whole-file reads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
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

// The entries of the game folder's `servers.dat`; none when there is no such file. With
// no `servers.dat` but a `servers.dat_new` or `servers.dat_old` that reads (a save cut
// off between its renames), the entries of that one, the new first.
Result<std::vector<core::NbtCompound>> load_server_list(std::filesystem::path const& game_folder);

// One entry that is shown, as a row.
struct ServerInfo {
    std::string name;
    std::string address;
    // The picture's bytes, from the entry's Base64 "icon"; none when absent or unreadable.
    std::optional<std::string> icon;
};

// The entries that are not hidden, in file order.
std::vector<ServerInfo> visible_servers(std::vector<core::NbtCompound> const& list);

// The entry a user names, trimmed, and its 0-based place among the shown entries: a
// position from 1 (digits, at most one "+" before them), else the first name equal
// to the text ignoring ASCII case, else the first address. "No server {text} in the
// list" otherwise.
struct FoundServer {
    std::size_t position = 0;
    ServerInfo server;
};
Result<FoundServer> find_server_entry(std::vector<core::NbtCompound> const& list, std::string_view text);

// Takes out the shown entry at a 0-based place; "There is no server {place + 1}." past them.
Result<ServerInfo> remove_server_entry(std::vector<core::NbtCompound>& list, std::size_t position);

// Adds a server, both texts trimmed: after the last entry that is not hidden (the
// game keeps its hidden entries, such as a LAN world, at the end). "A server needs an
// address." for an empty address; an empty name becomes "Minecraft Server". An address
// a shown entry already has (ignoring ASCII case) is refused: "{address} is already in
// the server list, as {name}.".
Result<void> add_server_entry(std::vector<core::NbtCompound>& list, std::string_view name, std::string_view address);

// Writes every entry, hidden ones too, as the game writes it: `servers.dat_new` first
// (through a temporary of this writer's own), then the previous file kept as
// `servers.dat_old`, then the new one in its place, so that a save cut off at any step
// leaves one whole list that `load_server_list` reads. Holds the hold against the
// instance's removal (`instances::hold_instance_home`) and the folder's
// `servers.dat.lock` while it writes, so a list is never written into, and never
// makes again, the folder of an instance that was deleted. Fails with "Could not save
// the server list: {error}".
Result<void> save_server_list(std::vector<core::NbtCompound> const& list, std::filesystem::path const& game_folder);

// Reads, changes and saves the list under the folder's `servers.dat.lock`, so that two
// writers (two launchers, or the window and a command) never lose each other's
// changes. A file that stands but does not read is refused, "Could not read the server
// list: {error}", rather than written over; a failure of `change` saves nothing.
Result<void> change_server_list(std::filesystem::path const& game_folder,
                                std::function<Result<void>(std::vector<core::NbtCompound>&)> const& change);

// Puts the launcher's official server into the game folder's list once. Nothing when
// `address` is empty or `varneth_official_server.txt` already records it. Otherwise
// shown entries at a `previous` address move to the current one (of several, the
// first stays); when the record was missing and no entry has the address, "Varneth
// Official" goes first. A changed list is saved, then the record written. A list that
// can't be read is left alone: "The server list can't be read."
Result<void> ensure_official_server_entry(std::filesystem::path const& game_folder, std::string_view address,
                                          std::vector<std::string> const& previous);

}  // namespace varneth::server_list
