// Builds of Varneth that a user has as a file rather than from the release list: the
// game program taken out of such a file (the program itself, a gzip-compressed tar
// archive, or a ZIP archive, also one holding one more archive), the record
// `imported.json` an imported version keeps, and the label the window shows for one.
// Guarantees: reading a build file only reads; the program is never run or unpacked to
// disk here. A program bigger than `k_game_program_limit` is refused after at most one
// byte more of it is read. An archive nested in a ZIP archive is read into memory whole
// first, up to 64 MiB more than that limit, and the program then read out of it, so
// such a file can hold both in memory at once.
// Thread rule: any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::versions {

// The game program's file name.
inline constexpr std::string_view k_game_program_name = "varneth-client";

// The largest game program accepted: 1 GiB.
inline constexpr std::uint64_t k_game_program_limit = 1ull << 30;

// The program's bytes out of the build file at `path`, whose display name is `name`.
// A name ending in ".tar.gz" or ".tgz" (any ASCII case) is read as a gzip tar archive;
// anything that opens as a ZIP archive is searched as one; any other file counts as
// the program itself when its name starts with "varneth-client" (any ASCII case).
// Refusals: "{file} holds no {program}.", "{file} is not a Varneth game for this
// computer." (translated) with the name, and "{path}: {error}" with the path for an
// open, read, decode or archive error.
Result<std::string> read_game_program(std::filesystem::path const& path, std::string_view name);

// The text of a build file that could not be read: "{file}: {error}" with the system's
// text for an open that failed, or with the archive reader's message for a ZIP
// archive that could not be read. `file` is the name or path the caller shows.
std::string file_error_text(std::string_view file, int error_number);
std::string file_error_text(std::string_view file, std::string_view archive_error);

struct ImportedVersion {
    // The installed version whose game files the build reuses.
    std::string base;
    // The file the build came from.
    std::string file;
};

// The `imported.json` of a version whose name starts with "imported-", when it reads
// and holds `base` and `file` as texts; nothing otherwise.
std::optional<ImportedVersion> read_imported_version(std::string_view name);

// "Imported · {date}" (translated) with the 10 characters after "imported-", for a
// name of exactly 19 bytes or a longer one whose 20th byte starts a character.
std::optional<std::string> imported_version_label(std::string_view name);

namespace detail {

// `read_game_program` with another size limit, so the limit can be tried on small files.
Result<std::string> read_game_program(std::filesystem::path const& path, std::string_view name,
                                      std::uint64_t limit);

}  // namespace detail

}  // namespace varneth::versions
