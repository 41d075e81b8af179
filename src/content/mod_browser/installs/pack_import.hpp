// Importing a Modrinth pack archive (`.mrpack`) into an instance's game folder: every
// file its index lists is downloaded from the first of its addresses that gives the
// file its digests name, then the archive's "overrides/" and "client-overrides/" are
// copied, the client's copy of a file winning. Everything is staged in a hidden folder
// of the home first and moves into place only when the whole pack passed, so a bad
// digest, a path outside the game folder's own files or a mod package with code leaves
// the instance as it was.
// Entries are unpacked in pieces, never held whole; one that inflates past the size
// its headers give, or is larger than 1 GiB, stops the import, and the file system must
// have room for what the headers declare before anything is written. Every entry left
// out gets a note naming it and why: a link (its bytes are where it points, not a file
// of the game), a name that leaves the game folder or isn't plain, the browser's own
// list, a place the home doesn't take, an entry outside the overrides, a listed file
// for servers only.
// A listed file from a version's download on Modrinth is recorded in the home's
// `mod-browser.json` as the browser's own install would have recorded it (the
// dependency flag where the index gives one), so the browser lists, updates, removes
// and exports it; a file Modrinth doesn't list there is the pack's own.
// Thread rule: blocks its worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "content/mod_browser/installs/import_kinds.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "content/mod_browser/mrpack_paths.hpp"

namespace varneth::mod_browser::installs {

struct ArchiveImport {
    // The files placed in the home.
    std::size_t files = 0;
    // A sentence for each entry left out, as "{entry} is a link: not imported.", and
    // one when Modrinth couldn't say which projects the listed files are.
    std::vector<std::string> notes;
};

// What an import of a pack writes, judged by its names and declared sizes before a byte
// is: the files its index lists (pointing into the pack's index, so it lives no longer
// than the pack), with what they add up to, and the archive's entries to unpack, with a
// note for each left out.
struct PackImportPlan {
    std::vector<nlohmann::ordered_json const*> listed_files;
    std::uint64_t total = 0;
    std::vector<std::size_t> entries;
    std::vector<std::string> notes;
};

// The checks an import makes before it writes a byte (every place the pack writes to,
// each entry's cap and the rule against bombs), all but the disk's room, with nothing
// written; the plan they passed, for the import to write. A Varneth instance takes
// files only into its own game folders; a Minecraft: Java Edition instance
// (`AnyPath::Yes`) takes any plain relative path, since its mods and configs live where
// Minecraft's own loaders look. A command that asks the network before it imports makes
// the plan first, so a pack it would refuse is refused at once, online or not.
Result<PackImportPlan> check_pack_archive(MrpackArchive const& pack, AnyPath any_path);

// The files `plan` names placed in `home`, once the disk has room for them.
Result<ArchiveImport> import_pack_archive(MrpackArchive const& pack, PackImportPlan const& plan,
                                          std::filesystem::path const& home, Progress const& progress);

// The files placed in `home` from a zip of a game folder: only the game folder's own
// files and folders are taken (`shared_instance_entry_target`), each written as a
// plain file (links and the rest are left out with a note), and a mod package with code is refused
// as in a pack. Staged and unpacked like a pack, so a refused entry leaves `home` as
// it was.
Result<ArchiveImport> import_instance_archive(std::filesystem::path const& archive, std::filesystem::path const& home);

}  // namespace varneth::mod_browser::installs
