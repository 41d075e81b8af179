/*
 * Builds the sentences a failed build shows and searches failure texts for the mod they concern.
 * Both searches rebuild the expected wording with the functions that produce it, so a change of
 * wording needs no second edit here.
 */
#include "content/native_mods/failure_texts.hpp"

#include "content/native_mods/build_log.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

std::string compiling_mod_text(std::string_view mod) {
    return i18n::tr_with("Compiling {mod}", {{"mod", mod}});
}

std::optional<std::string> mod_named_in_compile_failure(std::string_view failure, std::span<std::string const> mods) {
    for (auto const& mod : mods) {
        // The ending fixes where the id stops: "Compiling lamp2 failed (" doesn't match the mod
        // "lamp".
        if (failure.find(compiling_mod_text(mod) + " failed (") != std::string_view::npos) {
            return mod;
        }
    }
    return std::nullopt;
}

std::optional<PrebuiltRouteError> mod_refused_in_text(std::string_view failure, std::span<std::string const> mods) {
    for (auto const& mod : mods) {
        for (auto kind : {PrebuiltRouteError::Kind::BuildScript, PrebuiltRouteError::Kind::Features}) {
            PrebuiltRouteError refusal{kind, mod};
            if (failure.find(prebuilt_route_error_text(refusal)) != std::string_view::npos) {
                return refusal;
            }
        }
    }
    return std::nullopt;
}

std::string mod_tools_error_logged_text(ModToolsError const& error) {
    // The log write's result is dropped on purpose, so a log that can't be written doesn't change
    // the text returned.
    if (error.kind == ModToolsError::Kind::FailedSafetyCheck) {
        (void)append_native_build_log(i18n::tr_with("The mod tools for {build} were refused: {why}",
                                                    {{"build", error.build}, {"why", error.detail}}));
    }
    return mod_tools_error_text(error);
}

std::string build_failure_text(ModToolsError const& error) {
    // A failed check means the build was stopped; returning here also skips the log entry.
    if (!check_build_cancelled()) {
        return "Build cancelled";
    }
    return mod_tools_error_logged_text(error);
}

}  // namespace varneth::native_mods
