// The generator's refusals: what was refused (a mixin target as the caller wrote it,
// or a module or bridge row's label), why, as a lower-case clause without a full stop,
// and one code of a fixed set. The native build puts the owning rows in front of the
// target; alone, a refusal reads "{code}: {target}: {why}".
// Thread rule: plain values.
#pragma once

#include <string>
#include <string_view>

namespace varneth::mod_api_gen {

enum class MixinCode {
    Source,             // E_MIXIN_SOURCE
    TargetMissing,      // E_MIXIN_TARGET_MISSING
    TargetAmbiguous,    // E_MIXIN_TARGET_AMBIGUOUS
    NotReplaceable,     // E_MIXIN_NOT_REPLACEABLE
    BridgeTarget,       // E_MIXIN_BRIDGE_TARGET
    ModuleDestination,  // E_MIXIN_MODULE_DESTINATION
    ModuleSource,       // E_MIXIN_MODULE_SOURCE
    LoopHelper,         // E_LOOP_HELPER
};

std::string_view mixin_code_text(MixinCode code);

// A refusal before the driver knows the target: a code and its why-text.
struct MixinFailure {
    MixinCode code = MixinCode::Source;
    std::string why;
    bool operator==(MixinFailure const&) const = default;
};

struct MixinError {
    std::string target;
    std::string why;
    MixinCode code = MixinCode::Source;
    bool operator==(MixinError const&) const = default;
};

// "{code}: {target}: {why}".
std::string mixin_error_text(MixinError const& error);

// The name every generator text gives the function index.
inline constexpr std::string_view k_functions_json = "functions.json";

}  // namespace varneth::mod_api_gen
