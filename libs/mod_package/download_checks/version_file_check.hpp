// The check of a file downloaded for a version of Varneth's mod index before the mod
// browser installs it: size, SHA-256, withdrawal, signature, kind and the identity the
// file declares, in that order; the first failure is the result, as a finished
// sentence. The caller passes the shader-API versions it accepts, so that a shader made
// for a newer shader API can be installed where the game serves that API.
// The file is only read: removing a refused file is the caller's business.
// Thread rule: any thread; no shared state.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "mod_package/index/index.hpp"

namespace varneth::mod_package::download_checks {

struct CheckedVersionFile {
    // True when neither the project has a key nor the file a signature, so nothing was
    // verified; false when a signature was checked and held.
    bool is_unsigned = true;
};

Result<CheckedVersionFile> verify_version_file_with_apis(index::Index const& index,
                                                         index::Project const& project,
                                                         index::Version const& version,
                                                         std::filesystem::path const& path,
                                                         std::vector<std::string> const& accepted_shader_apis);

// The same check for a caller that accepts only the shader API this build serves.
Result<CheckedVersionFile> verify_version_file(index::Index const& index, index::Project const& project,
                                               index::Version const& version, std::filesystem::path const& path);

}  // namespace varneth::mod_package::download_checks
