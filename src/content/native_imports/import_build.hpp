// Importing a game build: a Varneth game program a developer has as a file becomes an
// installed version "imported-{date}-{7 hex}" on the game files of an installed base,
// and the instance is switched to it. The same program imported again is found by its
// digest and installed once.
// Guarantees: the program is looked at, never run. Nothing is published under its
// final name before it is whole: the version is staged in "versions/.importing" and
// renamed.
// Thread rule: the calling thread; the launcher home's publication gate is held while
// the versions folder is searched and written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "game/instances/instance.hpp"

namespace varneth::native_imports {

// Imports the program the file at `path` holds (the program, or an archive holding it)
// for `instance`, on the game files of `base` when given, else of the instance's own
// version or the first installed release or Nightly. Gives the version's id.
Result<std::string> import_build(std::filesystem::path const& path, std::optional<std::string> const& base,
                                 instances::Instance const& instance);

}  // namespace varneth::native_imports
