// The compiler-wrapper role: native-mod builds start the launcher's own executable as
// their compiler wrapper. Deciding the role reads only the environment and arguments.
// Thread rule: the main thread, first thing at start-up.
#pragma once

#include <optional>
#include <span>

namespace varneth::native_mods {

// The process's exit status when it was started as the compiler wrapper; nothing
// when start-up should go on.
std::optional<int> rustc_adapter_main(std::span<char const* const> args);

}  // namespace varneth::native_mods
