// What a failed native build says and whom it names: the mod whose compile step or
// refusal a failure text names (the window offers to switch that mod off), and the text
// of a mod tools failure, which keeps a refused SDK's reason in the build log though
// the player's sentence leaves it out.
// Thread rule: any thread; the logging writes the build log.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "content/native_mods/mod_rules.hpp"
#include "content/native_mods/mod_tools_error.hpp"

namespace varneth::native_mods {

// "Compiling {mod}": the step a mod's compile runs as, whose failure names the mod.
std::string compiling_mod_text(std::string_view mod);

// The first id, in the given order, whose "Compiling {mod} failed (" the text holds.
std::optional<std::string> mod_named_in_compile_failure(std::string_view failure, std::span<std::string const> mods);

// The first refusal, each id's build-script one before its features one, whose text the
// failure holds.
std::optional<PrebuiltRouteError> mod_refused_in_text(std::string_view failure, std::span<std::string const> mods);

// The error's sentence; a refused SDK's reason goes to the build log first.
std::string mod_tools_error_logged_text(ModToolsError const& error);

// "Build cancelled" once the build was stopped, whatever the error; else as above.
std::string build_failure_text(ModToolsError const& error);

}  // namespace varneth::native_mods
