// Importing a Modrinth pack archive (`.mrpack`) into an instance's game folder: every
// file its index lists is downloaded and checked against its listed digest, then the
// archive's "overrides/" and "client-overrides/" are copied, the client's copy of a
// file winning. Everything is staged in a hidden folder of the home first and moves into place only
// when the whole pack passed, so a bad digest, a path outside the game folder's own
// files or a mod package with code leaves the instance as it was.
// Thread rule: blocks its worker thread.
#pragma once

#include <cstddef>
#include <filesystem>

#include "base/result.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "content/mod_browser/mrpack_paths.hpp"

namespace varneth::mod_browser::installs {

// The number of files placed in `home`. A Varneth instance takes files only into its
// own game folders; a Minecraft: Java Edition instance (`AnyPath::Yes`) takes any plain
// relative path, since its mods and configs live where Minecraft's own loaders look.
Result<std::size_t> import_pack_archive(std::filesystem::path const& archive, std::filesystem::path const& home,
                                        Progress const& progress, AnyPath any_path = AnyPath::No);

// The number of files placed in `home` from a zip of a game folder: only the game
// folder's own files and folders are taken (`shared_instance_entry_target`), each
// written as a plain file (links are left out), and a mod package with code is refused
// as in a pack. Staged like a pack, so a refused entry leaves `home` as it was.
Result<std::size_t> import_instance_archive(std::filesystem::path const& archive, std::filesystem::path const& home);

}  // namespace varneth::mod_browser::installs
