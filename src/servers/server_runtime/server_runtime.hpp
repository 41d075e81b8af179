// The dedicated-server runtime folder (`server-runtime` in the launcher's data folder):
// a private copy of a release under `releases/<version>`, the link `current` naming
// the release in use, and the prepared game files under `game-files/varneth-client`,
// shared by all releases. Copies become visible under their final names only when
// whole (each is filled under a staging name and renamed), so a crash leaves at most a
// staging folder that the next run removes.
// Thread rule: any thread; no lock is taken, callers keep one staging at a time.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::server_runtime {

// Makes `.installed` in the folder an empty regular file: created when missing; a
// non-empty file or a link found there is replaced by a new empty file. Failures:
// "{path} is not a regular file" for another kind of entry, "{path} is not an empty
// regular file" when another process put something else there meanwhile, or
// "{path}: {error}".
Result<void> ensure_installed_marker(std::filesystem::path const& folder);

// The staging sibling's name of a game-files folder: the name with its extension (the
// text after the last dot, unless that dot is the first character) replaced by
// `extension`, or with it added: 1.21.4 → 1.21.copying, 26 → 26.copying.
std::string sibling_name(std::string_view name, std::string_view extension);

// Stages the release of `source` (an installed version's folder) as `version` in the
// runtime root, unless `current` already exists, whatever release it names; then
// marks the release in use installed and refreshes the prepared game files of
// `game_version` from `game_files_source`'s `.local/varneth-client/<game version>`
// (the source itself for a release, the base version's folder for a native build).
// The release copy leaves out `.local`, `.installed` and `Varneth.app`; a link at the
// top of the source is copied as what it points to when that stays inside the source,
// and skipped when it leads out. Failures: "copying {version}: {error}", "copying the
// game files: {error}", or the failed step's "{path}: {error}".
Result<void> install_server_programs(std::filesystem::path const& runtime_root, std::filesystem::path const& source,
                                  std::string const& version, std::string const& game_version,
                                  std::filesystem::path const& game_files_source);

}  // namespace varneth::server_runtime
