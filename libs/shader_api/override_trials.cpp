/*
 * Turns a pack's options into three sets of numbers, hands them with a validated stage to the
 * trial runner, and puts the stage's file name on each message that comes back. The shorter call
 * works out the capabilities from the module's directives and the back ends from the Metal
 * version, then passes both to the longer one, so the result is built in one place.
 */
#include "shader_api/override_trials.hpp"

#include <algorithm>
#include <variant>

namespace varneth::shader_api {

namespace {

enum class Setting { Defaults, Minimums, Maximums };

// An option's value in one trial: a bool as 0 or 1, a choice as its index.
double trial_value(OptionKind const& kind, Setting setting) {
    return std::visit(
        [&](auto const& option) -> double {
            using T = std::decay_t<decltype(option)>;
            // The last branch takes every alternative not named before it, so a new kind of option
            // needs `default_value`, `min` and `max`, or a branch of its own, to compile.
            if constexpr (std::is_same_v<T, BoolOption>) {
                return setting == Setting::Defaults ? (option.default_value ? 1 : 0)
                       : setting == Setting::Minimums ? 0
                                                      : 1;
            } else if constexpr (std::is_same_v<T, ChoiceOption>) {
                // The maximum is the last index: four values give 3. The size becomes a double
                // before the 1 is taken away, so the subtraction is not unsigned.
                return setting == Setting::Defaults   ? static_cast<double>(option.default_index)
                       : setting == Setting::Minimums ? 0
                                                      : static_cast<double>(option.values.size()) - 1;
            } else {
                return setting == Setting::Defaults   ? static_cast<double>(option.default_value)
                       : setting == Setting::Minimums ? static_cast<double>(option.min)
                                                      : static_cast<double>(option.max);
            }
        },
        kind);
}

}  // namespace

std::vector<trials::Trial> option_trials(std::vector<PackOption> const& options) {
    // The loop below fills these by position, so their order must match the settings. Without
    // options the three trials are still returned, each with no values.
    std::vector<trials::Trial> out{{"defaults", {}}, {"minimums", {}}, {"maximums", {}}};
    for (auto const& option : options) {
        out[0].values.emplace(option.id, trial_value(option.kind, Setting::Defaults));
        out[1].values.emplace(option.id, trial_value(option.kind, Setting::Minimums));
        out[2].values.emplace(option.id, trial_value(option.kind, Setting::Maximums));
    }
    return out;
}

std::vector<CheckFailure> check_overrides_and_targets(wgsl::Module const& module, wgsl::ModuleInfo const& info,
                                                      bool add_check_override, std::vector<PackOption> const& options,
                                                      std::string const& file, wgsl::Capabilities capabilities,
                                                      std::vector<trials::BackEnd> const& back_ends) {
    auto outcome = trials::run_trials(module, info, {add_check_override, capabilities}, option_trials(options), back_ends);
    if (!outcome) {
        // Our own fault, which the fixture tests keep from happening: never a pass.
        return {CheckFailure{file, "this Varneth could not prepare the back-end trials: " + outcome.error()}};
    }
    std::vector<CheckFailure> failures;
    // The outcome is local, so its messages can be moved out. No messages give an empty list,
    // which is how a pass is reported.
    for (auto& message : *outcome) failures.push_back(CheckFailure{file, std::move(message)});
    return failures;
}

std::vector<CheckFailure> check_overrides_and_targets(wgsl::Module const& module, wgsl::ModuleInfo const& info,
                                                      bool add_check_override, std::vector<PackOption> const& options,
                                                      std::string const& file, int metal_minor) {
    // The capabilities the stage was validated with: ray queries where it enables them.
    bool ray_query = std::any_of(module.directives.begin(), module.directives.end(), [](wgsl::Directive const& d) {
        return d.word == "enable" &&
               std::find(d.names.begin(), d.names.end(), "wgpu_ray_query") != d.names.end();
    });
    wgsl::Capabilities capabilities{.ray_query = ray_query, .multisampled_shading = true, .cube_array_textures = true};
    return check_overrides_and_targets(module, info, add_check_override, options, file, capabilities,
                                       trials::graphics_back_ends(metal_minor));
}

}  // namespace varneth::shader_api
