// The shared libraries a registry build carries beside the mods: those the build
// tool's messages name for the packages that provide native libraries, either as
// compiled artifacts or in the search folders their build scripts emit. Every library
// must lie inside the build's own folders (the target folder, the launcher's Cargo
// home), and two libraries may share a file name only with the same bytes.
// Thread rule: any thread; reads files only.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "content/native_mods/build_tool_records.hpp"

namespace varneth::native_registry {

// Whether the file name ends with ".so", ".dll" or ".dylib", or holds ".so." (a
// versioned shared object such as libz.so.1).
bool is_shared_library_name(std::filesystem::path const& path);

// The runtime libraries of the provider packages, one per file name, in file-name
// order, each under the path it was first found at.
Result<std::vector<std::pair<std::string, std::filesystem::path>>> collect_native_runtime_outputs(
    native_mods::BuildMessages const& messages, std::set<std::string> const& providers,
    std::filesystem::path const& target_folder);

}  // namespace varneth::native_registry
