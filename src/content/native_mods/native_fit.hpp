// Which installed version a native build rests on.
// Thread rule: any thread; reads the version folders only.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace varneth::native_mods {

// The first name that is a release ("v" and an ASCII digit) or a Nightly ("nightly-",
// also with nothing after it).
std::optional<std::string> first_release_name(std::span<std::string const> names);

// Whether the given version counts, or only the installed releases.
enum class IgnoreGiven { No, Yes };

// The version a native build would rest on: the given version (an imported build's
// base in its place) when it is installed and not ignored, else the first installed
// release or Nightly.
std::optional<std::string> native_build_for(std::optional<std::string> const& version,
                                            std::span<std::string const> installed, IgnoreGiven ignore);

}  // namespace varneth::native_mods
