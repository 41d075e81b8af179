/*
 * Turns refusal codes and whole refusals into the text a user reads, with the spelling of each
 * code kept in one switch that the full message draws on.
 */
#include "mod_api_gen/patch/mixin_error.hpp"

#include <fmt/core.h>

namespace varneth::mod_api_gen {

std::string_view mixin_code_text(MixinCode code) {
    switch (code) {
        case MixinCode::Source: return "E_MIXIN_SOURCE";
        case MixinCode::TargetMissing: return "E_MIXIN_TARGET_MISSING";
        case MixinCode::TargetAmbiguous: return "E_MIXIN_TARGET_AMBIGUOUS";
        case MixinCode::NotReplaceable: return "E_MIXIN_NOT_REPLACEABLE";
        case MixinCode::BridgeTarget: return "E_MIXIN_BRIDGE_TARGET";
        case MixinCode::ModuleDestination: return "E_MIXIN_MODULE_DESTINATION";
        case MixinCode::ModuleSource: return "E_MIXIN_MODULE_SOURCE";
        case MixinCode::LoopHelper: return "E_LOOP_HELPER";
    }
    // Reached only by a value outside the enumerators, since the switch returns for each of them;
    // such a value reads as a source refusal.
    return "E_MIXIN_SOURCE";
}

std::string mixin_error_text(MixinError const& error) {
    return fmt::format("{}: {}: {}", mixin_code_text(error.code), error.target, error.why);
}

}  // namespace varneth::mod_api_gen
