// The permission check for native mods and the small rules the native-mod build leans
// on: which lines of the build tool's output stay, and which folders a search for
// native-mod projects goes into.
// Thread rule: any thread; `require_native_trust` reads and may save `settings.json`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::native_mods {

// Succeeds when native mods are allowed. With `trust_native_code` (the command line's
// --trust-native-code) the permission is first recorded, with the current time, for
// good; a failure to save it is the result. Otherwise the refusal, translated.
Result<void> require_native_trust(bool trust_native_code);

// Whether one carriage-return-separated piece of build output stays: a piece that is
// blank, or begins with "Building [" once trimmed, is a progress redraw.
bool is_build_output_line(std::string_view piece);

// Whether a project search descends into the folder: not into hidden folders,
// "node_modules" or "target".
bool is_project_search_folder(std::filesystem::path const& folder);

}  // namespace varneth::native_mods
