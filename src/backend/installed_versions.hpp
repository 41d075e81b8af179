// The versions installed in the launcher's data folder: the folders under `versions`
// that hold a `.installed` marker, newest first. Each call reads the folder again;
// nothing is cached.
// Thread rule: any thread; a listing that runs while an install or a removal changes
// the folder sees whatever the folder holds at that moment.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::backend {

// `launcher_home`/versions.
std::filesystem::path versions_dir();

// The installed names in `sort_installed_versions` order. A missing folder is an empty
// list, unless the folder is a dangling link; any other failure is
// "{versions folder}: {system error}".
Result<std::vector<std::string>> try_installed_versions();

// `try_installed_versions` with any failure read as an empty list.
std::vector<std::string> installed_versions();

}  // namespace varneth::backend
