// The runtime holder's marker: a text the launcher executable always carries, by which
// a running game's holder recognises a launcher build that can hand it its control
// channel.
// Thread rule: any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace varneth::mod_package::holder {

inline constexpr std::string_view k_holder_marker = "varneth-private-holder-v2;";

// Keeps the marker text in the executable; reads and writes nothing.
void keep_holder_marker();

// True when the file's bytes hold the marker anywhere (a game build that can run as the
// runtime holder). Read in pieces, so a large program costs no more memory than a small
// one. "{path}: {error}" when it can't be opened or read.
Result<bool> program_has_holder_mark(std::filesystem::path const& path);

}  // namespace varneth::mod_package::holder
