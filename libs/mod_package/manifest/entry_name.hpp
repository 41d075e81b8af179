// The portability rules every name inside a mod package passes, so that a package
// unpacks alike on Windows and Linux, and the on-disk check that keeps programs out of
// content mods. Each check gives nothing when the name or file is accepted, else one
// finished English sentence; callers put their own prefix in front.
// Thread rule: pure functions, but check_content_file reads the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varneth::mod_package::manifest {

// ASCII, relative with `/` between parts, no empty, `.` or `..` part, then each part
// through check_entry_part.
std::optional<std::string> check_entry_name(std::string_view name);

// One part: no trailing dot or space, no `~`, no Windows device name as its stem, at
// most 255 bytes.
std::optional<std::string> check_entry_part(std::string_view part);

// Exactly con, prn, aux, nul, com1..com9, lpt1..lpt9 (byte for byte, lower case).
bool is_windows_device_name(std::string_view text);

// 1 to 64 bytes of a-z, 0-9 and `_`, and no device name.
bool is_valid_mod_id(std::string_view text);

// A content entry: assets/ or data/, then at least two plain lower-case parts.
std::optional<std::string> check_asset_path(std::string_view name);

// The entry's first part is `rust`, `native`, `varneth-mixin.toml` or `varneth-native.json`.
bool is_native_code_entry(std::string_view name);

// The entry belongs to a mod's source project: Cargo files, .rs and .toml under src/,
// and the notices at the root (README, LICENSE and the like); never under target/,
// .git/ or .varneth/.
bool is_source_file(std::string_view name);

// The executable test of content files on a file's name, Unix mode and first bytes
// (fewer than four count as zeros): no executable extension, no execute bit, no
// executable signature.
// What a file about to go into a content mod is, by its name, its mode word (type and
// permission bits) and its first bytes: anything but a plain regular file is of an
// unsupported type; a program or script by its extension, execute bits or first bytes
// is an executable ("#![" is no interpreter line).
enum class PackageFileKind : std::uint8_t { DataFile, UnsupportedFileType, Executable };
PackageFileKind classify_package_file(std::string_view name, std::uint32_t mode, std::string_view bytes);
std::optional<std::string> check_executable(std::string_view name, std::uint32_t mode, std::string_view head);

// The file `name` below `root` is a regular file that is no program: no executable
// extension, no execute bit, no executable signature in its first four bytes. Links
// are not followed.
std::optional<std::string> check_content_file(std::filesystem::path const& root, std::string_view name);

}  // namespace varneth::mod_package::manifest
