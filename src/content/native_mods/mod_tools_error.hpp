// Everything that goes wrong while the mod tools (the SDK of a game build) are
// fetched, checked or installed, as one error that names the build in a player's words.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::native_mods {

struct ModToolsError {
    enum class Kind {
        NotReady,
        Offline,
        FailedSafetyCheck,
        NeedsNewerLauncher,
        TooOld,
        Refused,
        NoGamePackage,
        CouldNotKeep,
        Cancelled,
    };

    Kind kind = Kind::Refused;
    // The build's label.
    std::string build{};
    // Offline: the bytes still to fetch, when known.
    std::optional<std::uint64_t> size{};
    // FailedSafetyCheck: the verifier's reason (kept, not shown); NeedsNewerLauncher:
    // what is newer; TooOld: the SDK's Rust; Refused, CouldNotKeep: why.
    std::string detail{};
};

// The sentence the player reads.
std::string mod_tools_error_text(ModToolsError const& error);

template <class T>
using ModToolsResult = Result<T, ModToolsError>;

// What a message shown or stored earlier tells of the mod tools: not to be had for the
// version (not ready, or too old), failed the safety check, or the launcher was offline;
// nothing for any other text. Read in the current language.
enum class ModToolsMessageKind { Unavailable, SafetyCheck, Offline };
std::optional<ModToolsMessageKind> classify_mod_tools_message(std::string_view message);

// "{count} MB", the bytes in decimal megabytes rounded up, at least 1.
std::string megabytes_label(std::uint64_t bytes);

}  // namespace varneth::native_mods
