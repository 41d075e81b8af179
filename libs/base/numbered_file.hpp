// Writing a new file that never replaces another: reports named by the second they were
// made in get "-2", "-3" before their extension when that name is already taken.
// Guarantees: the file appears whole under its name (written to a temporary sibling,
// then linked into place, which fails rather than replace a file of that name).
// Thread rule: any thread; two writers racing for a name each get their own.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace varneth::base {

// `{stem}{extension}` in `folder`, else `{stem}-2{extension}` and on; the path written.
// The folder must exist. Failures: "{path}: {error}".
Result<std::filesystem::path> write_new_numbered_file(std::filesystem::path const& folder, std::string_view stem,
                                                      std::string_view extension, std::string_view bytes);

}  // namespace varneth::base
