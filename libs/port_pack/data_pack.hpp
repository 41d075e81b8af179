// A data pack, from a folder or a ZIP archive, read into memory as its files by their
// path inside the pack, rooted where its `pack.mcmeta` is (at the top, or in a single
// top-level folder). An archive's entries are read under caps (64 MiB each, 1 GiB in
// all) and a name that would lead outside the pack refuses the whole pack.
// Thread rule: pure reads on the calling thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "base/result.hpp"

namespace varneth::port_pack {

inline constexpr std::uint64_t k_data_pack_entry_cap = 64ull << 20;

// "{path}: {error}", "{path}: entry \"{name}\" leaves the pack", "{path}: {entry}: an
// entry unpacks to more than 64 MiB: refused" or "{path}: no pack.mcmeta".
Result<std::map<std::string, std::string>> read_data_pack(std::filesystem::path const& path);

}  // namespace varneth::port_pack
