// The runtime holder's marker: a text the launcher executable always carries, by which
// a running game's holder recognises a launcher build that can hand it its control
// channel.
// Thread rule: any thread.
#pragma once

#include <string_view>

namespace varneth::mod_package {

inline constexpr std::string_view k_holder_marker = "varneth-private-holder-v2;";

// Keeps the marker text in the executable; reads and writes nothing.
void keep_holder_marker();

}  // namespace varneth::mod_package
