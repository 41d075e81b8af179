// The prepared-data bundle "varneth-data.bin": a prepared folder's data, assets (sounds
// aside) and structure files packed into one file beside them, with the folder's own
// path and its "varneth-resources.json" in the header. The launcher writes it and never
// reads it back; the layout is the contract with the game's reader:
//   "VNDATA\0\0", version 2 (u32), file count n (u32), R, J, T (u64 each),
//   root path + pad, resources text + pad, n index records of 24 bytes (path offset u32,
//   path length u32, data offset u64, data length u64), the paths + pad, the contents.
// All little-endian; pad fills to a multiple of 8. The bundle appears by one rename,
// so a failed write leaves the previous bundle (or none).
// Thread rule: any thread; file contents are read on scoped threads that end before
// the call returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::core {

inline constexpr std::string_view k_bundle_name = "varneth-data.bin";

struct BundleFile {
    // "data/...", "assets/..." or "worldgen/structure/...".
    std::string rel_path;
    std::filesystem::path path;
    std::uint64_t size = 0;
};

// Packs `folder` into folder/varneth-data.bin, reading contents on up to `threads`
// threads, 512 files at a time.
Result<void> write_prepared_bundle(std::filesystem::path const& folder, std::size_t threads);

// Appends the files below `folder` (following links; "{path}: symbolic link loop" for a
// link back to a folder on its own path) under the relative name `name`. A missing
// folder adds nothing.
Result<void> collect_bundle_files(std::filesystem::path const& folder, std::string const& name,
                                  std::vector<BundleFile>& files);

// The whole file; "{path} changed" when its size is no longer the walk's.
Result<std::string> read_bundle_file(BundleFile const& file);

// The contents of `files`, in order, read on `threads` threads.
Result<std::vector<std::string>> read_bundle_batch(std::vector<BundleFile> const& files, std::size_t threads);

}  // namespace varneth::core
