// The host vocabulary of the pinned game source: per area, the traits of the mod API
// that the game implements, grouped by role, with their declared methods. Files hold
// only imports and recognised traits.
// Thread rule: plain functions; reads files on the caller's thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

enum class HostRole : std::uint8_t { Host, ServerHost, ClientHost, Backend, ClientBackend, BackendMut, ClientBackendMut };
std::string_view role_name(HostRole role);

struct HostMethod {
    std::string name;
    rust_syntax::Item function;  // signature and attributes; a default body is not used
};

struct HostArea {
    std::string stem;
    std::string name;  // the stem in upper camel case
    std::map<HostRole, std::vector<HostMethod>> roles;
    rust_syntax::SharedFile file;  // keeps the methods' trees alive
};

// "block_entity" -> "BlockEntity".
std::string upper_camel_case(std::string_view stem);

// Reads "{root}/crates/varneth-mod-vocab/src/host". Each file read and the folder at the
// end are announced to `rerun_lines` as "cargo:rerun-if-changed={path}" (a build
// script prints them; other callers drop them).
Result<std::vector<HostArea>> read_host_vocabulary(std::filesystem::path const& root,
                                                   std::function<void(std::string_view)> const& rerun_lines);

}  // namespace varneth::mod_api_gen
