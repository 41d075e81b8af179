// Whether a mod must be compiled again: the SHA-256 fingerprint of its compile inputs.
// A compile step keeps it beside its output and compiles again only when it changed.
// Thread rule: any thread; reads the input files once each.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace varneth::native_mods {

// The inputs (relative path, "/"-joined, to the file) in ascending byte order of the
// path: each path's bytes, its length as 8 little-endian bytes and its content, one
// digest over all, lower-case hexadecimal. The top-level "uses.json" is left out
// unread (it changes with every tool run without changing what compiles); one deeper
// counts. Nothing when a file can't be read.
std::optional<std::string> hash_mod_inputs(std::map<std::string, std::filesystem::path> const& inputs);

}  // namespace varneth::native_mods
