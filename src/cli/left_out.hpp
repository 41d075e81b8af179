// The test the native-build runners use to announce only the left-out mods they do not
// already hold: same id, version and reason, and the same detail where the reason has
// one. Texts compare byte for byte, letter case included.
// Thread rule: pure function.
#pragma once

#include <span>

#include "content/native_mods/left_out.hpp"

namespace varneth::cli {

bool left_out_contains(native_mods::LeftOut const& entry, std::span<native_mods::LeftOut const> entries);

}  // namespace varneth::cli
