// Asking the player whether registry dependencies of native mods may be compiled. Their
// build scripts and procedural macros are native code that runs during the build, so
// the build waits for a yes: from the window, whose native-build worker asks through
// the window's prompt, or on the command line through a notice that says what will run
// and agrees.
// Thread rule: any thread.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace varneth::native_mods {

// What the registry build would compile: the crates with build scripts and those with
// procedural macros (name → version), and how many registry crates the mods add.
struct RegistryPlan {
    std::map<std::string, std::string> build_scripts;
    std::map<std::string, std::string> proc_macros;
    std::size_t crate_count = 0;
    bool operator==(RegistryPlan const&) const = default;
};

// The command line's answer: the notice on standard error, then yes.
bool answer_registry_consent_cli(RegistryPlan const& plan);

// The notice's heading and body ("{heading}\n{body}\n" on standard error).
std::string registry_crates_notice(RegistryPlan const& plan);

}  // namespace varneth::native_mods
