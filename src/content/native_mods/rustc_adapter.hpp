// The compiler-wrapper role: native-mod builds start the launcher's own executable as
// their compiler wrapper. Deciding the role reads only the environment and arguments.
// Thread rule: the main thread, first thing at start-up.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varneth::native_mods {

// The process's exit status when it was started as the compiler wrapper; nothing
// when start-up should go on.
std::optional<int> rustc_adapter_main(std::span<char const* const> args);

// The registry build's wrapper, when VARNETH_NATIVE_REGISTRY_RUSTC_PLAN names its
// plan: only the plan's compiler runs, and a compilation for the plan's target of a
// package the plan lists (not a proc-macro) gets the game's search folders,
// prefer-dynamic, the package's externs and linker arguments. A plan that can't be used
// ends with its one line on standard error and status 1. The additions go into an
// argument file `sdk-args-{hash}.txt` beside the plan, shared by every call that needs
// the same additions, and its "@" argument comes last.
std::optional<int> rustc_adapter_run(std::span<char const* const> args);

// The 16 lowercase hexadecimal digits that name an argument file: SipHash-1-3 under
// the zero key over the content and a closing 0xFF byte.
std::string sdk_args_hash(std::string_view content);

}  // namespace varneth::native_mods
