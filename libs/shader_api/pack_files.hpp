// Gathering a shader pack's files into memory: from a folder or from a `.vshader` ZIP
// archive, under fixed limits (512 files, 8 MiB in all, 1 MiB an archive entry, 8 MiB
// a folder file), so that a pack from a stranger cannot make the launcher hold more.
// Every failure is one finished English sentence.
// Thread rule: pure functions over the file system; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "base/result.hpp"

namespace varneth::shader_api {

// Pack-relative path (UTF-8, `/`-separated) to the file's bytes, ordered by the bytes
// of the path.
using PackFiles = std::map<std::string, std::string>;

inline constexpr std::size_t k_pack_file_limit = 512;
inline constexpr std::uint64_t k_pack_byte_limit = 8u << 20;
inline constexpr std::uint64_t k_archive_entry_limit = 1u << 20;

// A folder holding `varneth-shaders.toml`, or a regular file whose extension is
// exactly `vshader` (links followed).
bool is_shader_pack(std::filesystem::path const& path);

// Every file entry of a `.vshader` archive, folder entries skipped. An archive whose
// central directory lists more than 512 entries is refused before any is read.
Result<PackFiles> read_pack_archive(std::filesystem::path const& path);

// Every file under `folder`, hidden names (beginning with `.`) skipped. Links are
// followed while they stay inside the pack: one that leads outside is refused with
// "{name} links outside the pack", and a folder reached twice (through a link back)
// is walked once.
Result<PackFiles> read_pack_folder(std::filesystem::path const& folder);

}  // namespace varneth::shader_api
