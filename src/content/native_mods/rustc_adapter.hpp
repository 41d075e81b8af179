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

// The registry build's wrapper, when VARNETH_NATIVE_REGISTRY_RUSTC_PLAN names its
// plan: only the plan's compiler runs, and a compilation for the plan's target of a
// package the plan lists (not a proc-macro) gets the game's search folders,
// prefer-dynamic, the package's externs and linker arguments. A plan that can't be used
// ends with one "rustc adapter: " line and status 1.
std::optional<int> rustc_adapter_run(std::span<char const* const> args);

}  // namespace varneth::native_mods
