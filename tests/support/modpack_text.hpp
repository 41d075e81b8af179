// The text of a varneth-modpack.toml for a modpack record, for the tests that make
// modpacks: the launcher itself only reads them. `parse_modpack_manifest` reads the
// text back as the same record; an empty description is left out. A text that is not
// valid UTF-8 is refused with "invalid UTF-8 in a text value", as TOML has no way to
// write it.
#pragma once

#include <string>

#include "base/result.hpp"
#include "mod_package/modpack/modpack_manifest.hpp"

namespace varneth::testing {

Result<std::string> modpack_manifest_text(mod_package::modpack::Manifest const& manifest);

}  // namespace varneth::testing
