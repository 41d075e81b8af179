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
#include "shader_api/manifest.hpp"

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

// A loaded pack: its checked manifest and every file, the manifest included.
struct ShaderPack {
    PackManifest manifest;
    PackFiles files;
};

// The manifest at the root, read and checked, and every file held to what a pack may
// hold: plain paths, `.wgsl` files that some stage or `shared` names (256 KiB each),
// the `[[textures]]`, README.md, LICENSE, LICENSE.md, LICENSE.txt and icon.png
// (1024 KiB each), 8 MiB in all; every named file present.
Result<ShaderPack> open_pack_files(PackFiles files);

// A folder pack or a `.vshader` archive, gathered and opened.
Result<ShaderPack> load_shader_pack(std::filesystem::path const& path);

// Only the identity of a `.vshader` archive (its `id`, `version` and `api`), after the
// paths and sizes of its files are checked.
Result<Declared> find_pack_manifest(std::filesystem::path const& path);

// The checked manifest of a folder or archive pack; failures are the bare text of
// what failed, with no path or file name before it.
Result<PackManifest> read_pack_manifest(std::filesystem::path const& path);

}  // namespace varneth::shader_api
