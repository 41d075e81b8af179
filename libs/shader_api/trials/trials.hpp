// The override and back-end trials of a validated stage module: at each option
// setting (defaults, minimums, maximums) every override becomes a constant, the
// module is validated again, and each of its entry points is translated for the
// graphics back ends, Vulkan (SPIR-V), Metal and DirectX 12 (HLSL). A stage that one
// back end refuses at one setting fails here rather than in the game.
//
// Our translator writes SPIR-V (shader_api/spirv); Vulkan's verdict is SPIRV-Tools'
// validator, and Metal Shading Language and HLSL are SPIRV-Cross's translations of
// that SPIR-V, which it only ever gets once the SPIR-V validated. The back ends are
// passed in as a list, so that tests can give fakes; graphics_back_ends() is the real
// one. Equal constants give equal results: an entry point is translated once per
// distinct set of constants.
// Thread rule: pure functions; translator contexts are made per call, on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api::trials {

// One option setting: its label ("defaults", "minimums", "maximums") and a value per
// option id. Only the options that name an override of the module are used.
struct Trial {
    std::string label;
    std::map<std::string, double, std::less<>> values;
};

// One entry point of a specialised, validated module, as the back ends see it.
class Translation {
public:
    Translation(wgsl::Module const& module, wgsl::ModuleInfo const& info, std::string entry_point,
                wgsl::ShaderStage stage);

    wgsl::Module const& module() const { return m_module; }
    wgsl::ModuleInfo const& info() const { return m_info; }
    std::string const& entry_point() const { return m_entry_point; }
    wgsl::ShaderStage stage() const { return m_stage; }

    // The entry point as SPIR-V and SPIRV-Tools' verdict on it, worked out on first
    // use and shared by every back end that reads it.
    struct Spirv {
        std::vector<std::uint32_t> words;
        bool ray_query = false;
        // The writer's refusal or the validator's message; nothing when valid.
        std::optional<std::string> refusal;
        // Whether a back end has already reported the refusal.
        bool reported = false;
    };
    Spirv& spirv();

private:
    wgsl::Module const& m_module;
    wgsl::ModuleInfo const& m_info;
    std::string m_entry_point;
    wgsl::ShaderStage m_stage;
    std::optional<Spirv> m_spirv;
};

// A graphics back end: its name in messages, and its translation of one entry point,
// which gives nothing or the error's text.
struct BackEnd {
    std::string name;
    std::function<std::optional<std::string>(Translation&)> translate;
};

// "Vulkan (SPIR-V)", "Metal" (Metal Shading Language 2.`metal_minor`) and "DirectX 12
// (HLSL)" (shader model 6.5, the first with inline ray queries), in that order.
std::vector<BackEnd> graphics_back_ends(int metal_minor);

// The pieces of the real back ends, for those that time them.
std::optional<std::string> validate_spirv(std::vector<std::uint32_t> const& words, bool ray_query);
std::optional<std::string> translate_msl(std::vector<std::uint32_t> const& words, std::string const& entry_point,
                                         wgsl::ShaderStage stage, int metal_minor);
std::optional<std::string> translate_hlsl(std::vector<std::uint32_t> const& words, std::string const& entry_point,
                                          wgsl::ShaderStage stage);

// The override step: every override becomes a constant, of its value in `constants`
// or of its own initial value.
wgsl::Module specialise(wgsl::Module module, std::map<std::string, double, std::less<>> const& constants);

// The name of the override the trials add to material, vertex and entity stages.
inline constexpr std::string_view k_check_override = "varneth_check_override";

// A copy of the module with the override `varneth_check_override: bool = false`, and
// at the head of each entry point an `if` on it with two empty branches.
wgsl::Module with_check_override(wgsl::Module module);

struct TrialSettings {
    // Add the check override first (material, vertex and entity stages).
    bool add_check_override = false;
    // Those the stage was validated with; the override step validates with them too.
    wgsl::Capabilities capabilities;
};

// The failures of the trials, each a sentence without position: the override step's
// ("with the options at their minimums, the override step refuses it: ...") or those
// of the back ends that refused the first refusing entry point ("with the options at
// their maximums, Metal refuses it: ..."). Empty when the module passes. The error
// side is a fault of ours: the copy with the check override did not validate.
Result<std::vector<std::string>, std::string> run_trials(wgsl::Module const& module, wgsl::ModuleInfo const& info,
                                                         TrialSettings const& settings,
                                                         std::vector<Trial> const& trials,
                                                         std::vector<BackEnd> const& back_ends);

}  // namespace varneth::shader_api::trials
