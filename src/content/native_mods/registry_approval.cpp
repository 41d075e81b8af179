/*
 * Builds the text that tells the player which registry crates run code during a native build, and
 * gives the command line's answer to it. The answer prints that text to standard error and agrees
 * without reading any input, so the notice informs and doesn't stop the build. The wording goes
 * through the translations, with the crate lists filled in afterwards.
 */
#include "content/native_mods/registry_approval.hpp"

#include <cstdio>

#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace {

// Names only, in the map's alphabetical order; the versions are left out.
std::string crate_list(std::map<std::string, std::string> const& crates) {
    if (crates.empty()) {
        return std::string(i18n::tr("None"));
    }
    std::string text;
    for (auto const& [name, version] : crates) {
        // The separator goes before each name but the first, so none trails.
        text += text.empty() ? "" : ", ";
        text += name;
    }
    return text;
}

}  // namespace

std::string registry_crates_notice(RegistryPlan const& plan) {
    auto heading = i18n::tr_with("Native mod adds {count} registry crates", {{"count", std::to_string(plan.crate_count)}});
    auto body = std::string(i18n::tr("Registry dependencies are native code. Their build scripts and proc macros run "
                                     "during compilation, before the game starts.")) +
                "\n\n" + i18n::tr_with("Build scripts: {crates}", {{"crates", crate_list(plan.build_scripts)}}) +
                "\n\n" + i18n::tr_with("Proc macros: {crates}", {{"crates", crate_list(plan.proc_macros)}});
    return heading + "\n" + body + "\n";
}

bool answer_registry_consent_cli(RegistryPlan const& plan) {
    auto text = registry_crates_notice(plan);
    // Written as plain bytes with a length, so a percent sign in a name or translation isn't taken
    // for a format.
    std::fwrite(text.data(), 1, text.size(), stderr);
    return true;
}

}  // namespace varneth::native_mods
