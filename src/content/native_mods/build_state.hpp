// The process-wide state every native build shares: the cancel flag that the window's
// stop action sets and each build start clears, and the fixed texts a build reports.
// Thread rule: any thread. The flag is an atomic read and written with plain loads and
// stores: the window's thread writes it, build threads read it, so a stop takes effect
// at the next check.
#pragma once

#include <optional>
#include <string>

namespace varneth::native_mods {

// Clears the flag; a build's start calls it, so a stop pressed between builds is
// forgotten.
void clear_build_cancel();

// Sets the flag: the running build stops at its next check.
void request_build_cancel();

// "Build cancelled" (not translated) while the flag is set, nothing while it is clear.
// The cancel check that the unpacking of source archives calls before and while it
// works.
std::optional<std::string> build_cancel_probe();

// "Invalid SDK patch registry" in the active language.
std::string sdk_patch_registry_error();

}  // namespace varneth::native_mods
