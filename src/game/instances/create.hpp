// Making a new instance: a new folder under `instances/` of Varneth's data folder and
// a new record in `instances.json`, empty but for the player's own option files, or a
// copy of another instance's folder. Everything from the name check to the record's
// write runs under `instances.lock`, so two creations (in any processes) never pick the
// same folder or both pass the name check; a failure leaves `instances.json` as it was
// and removes the half-made folder.
//
// A copy never follows a symbolic link: a link inside the source folder is copied as a
// link only when it points inside that folder; a link leading out of it (to ~/.ssh, say)
// fails the copy, so nothing outside an instance ever lands in it or in what is later
// shared from it.
// Thread rule: the caller's thread; blocks while another process holds the lock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_copy.hpp"
#include "base/result.hpp"
#include "game/instances/instance.hpp"

namespace varneth::instances {

// The core: trims and checks the name, picks the folder, makes it (a copy of `source`'s
// home when given) and writes the record; returns the new entry from a fresh listing.
Result<Instance> create_instance(fs::path const& game_root, fs::path const& launcher_root, std::string_view name,
                                 Instance const* source, std::optional<std::string_view> game_version);

// The command line's road: the source found by reference first, then `create_instance`.
// A FIFO, a socket or a device in the source is left out of the copy and handed to
// `skipped_special`, to be told.
Result<Instance> instance_new_dir(std::string_view name, std::optional<std::string_view> source_reference,
                                  std::function<void(fs::path const&)> const& skipped_special = {});

// A Minecraft: Java Edition instance playing `game_version`.
Result<Instance> create_instance_in_roots(std::string_view name, std::string_view game_version);

// A Minecraft: Java Edition instance playing `game_version`, with `loader` when given,
// whose home is a copy of another launcher's game folder. A link in that folder is
// neither followed nor made again (a link made again would let this instance write
// into the other launcher's files): each is left out and handed to `skipped_link`, as
// each FIFO, socket or device is to `skipped_special`. The other folder is only read.
// A failed copy leaves no instance behind: "Could not copy {other_game}: {error}", the
// error naming the new folder when it is the new folder's side that failed (a full disk).
Result<Instance> create_instance_from_other_launcher(std::string_view name, std::string_view game_version,
                                                    std::optional<Loader> loader, fs::path const& other_game,
                                                    std::function<void(fs::path const&)> const& skipped_link,
                                                    std::function<void(fs::path const&)> const& skipped_special);

// The instance's home as `create_filled_instance` hands it to be filled.
using FillHome = std::function<Result<void>(fs::path const& home)>;

// A new instance that `fill` makes whole before anything names it (an imported file's
// contents): its folder is filled under a hidden staging name beside the others,
// outside the lock, and only once `fill` succeeded is the name checked again, the
// record written and the folder renamed into place, under the lock. A kill part-way
// leaves nothing listed; the next make removes what a process that is gone left
// staged. `game_version` (and `loader`) make it a Minecraft: Java Edition instance, as
// `create_instance_in_roots`; without it the player's option files come first, as
// `instance_new_dir`. A name taken is refused before `fill` runs, with the sentence of
// `create_instance`; `fill`'s own failure is returned as it is, with nothing left.
Result<Instance> create_filled_instance(std::string_view name, std::optional<std::string_view> game_version,
                                        std::optional<Loader> loader, FillHome const& fill);

// The window's road: also sets the chosen version (checked installed unless it is the
// kept one) and channel.
Result<Instance> create_instance_with_version(std::string_view name,
                                              std::optional<std::string_view> source_reference,
                                              std::optional<std::string_view> version, Channel channel,
                                              std::optional<std::string_view> kept_version);

// The base itself, else "{base}-2", "{base}-3", ...; never "varneth"; a name counts as
// taken when anything (following links) is found under <game root>/instances.
std::string free_instance_folder_name(fs::path const& game_root, std::string_view base);

// `base` when no listed instance is called so (ASCII case ignored), else "{base} (2)",
// "{base} (3)", ...: the name an instance made from a file takes, since ports and packs
// are listed as instances too and a file gives no other way to name it.
std::string free_instance_name(std::vector<Instance> const& listed, std::string_view base);

// Copies `options.txt` and `varneth-player.txt` from the game root when it has them.
Result<void, base::CopyFailure> copy_player_files(fs::path const& game_root, fs::path const& folder);

// Succeeds for no version, the kept version, or an installed one; else
// "{version} is no longer on this computer.".
Result<void> check_version_installed(std::optional<std::string_view> version,
                                     std::optional<std::string_view> kept_version);

// Copies an instance's home into `destination`, leaving out at the top the game root's
// own folders and files (other instances, packs, caches, logs, the identity), and
// anywhere what is neither a file, a folder nor a link (a FIFO, a socket, a device),
// each handed to `skipped_special`. Every world's lock is held for the copy; a world in
// use refuses it with `worlds::lock_world`'s text. A failure says which side failed.
Result<void, base::CopyFailure> copy_instance_folder(fs::path const& source, fs::path const& destination,
                                                     std::function<void(fs::path const&)> const& skipped_special);

}  // namespace varneth::instances
