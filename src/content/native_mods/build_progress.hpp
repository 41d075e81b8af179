// What a native build tells its user while it runs: one event type for every step, and
// the full sentence of each event as the command line prints it (the window shortens
// some of them).
// Thread rule: pure functions of the event and the active language.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "content/native_mods/left_out.hpp"

namespace varneth::native_mods {

enum class NativeRoute : std::uint8_t {
    UpToDate = 0,
    Prebuilt = 1,
};

struct NativeBuildProgress {
    enum class Kind {
        DownloadingToolchain,
        BuildingMixinsTool,
        DownloadingSource,
        ApplyingMixins,
        ReusingPatchedSource,
        RouteChosen,
        CompilingGame,
        CheckingDependencyPins,
        DownloadingModTools,
        KeptModTools,
        CheckingMods,
        Message,
        CompilingModsOnPrebuilt,
        CompilingMod,
        Installing,
        CleaningUp,
        WaitingForLock,
        LeftOut,
        Finished,
    };

    Kind kind = Kind::Message;
    // DownloadingToolchain: 0 to 1.
    float fraction = 0.0F;
    // DownloadingSource: the revision; KeptModTools, DownloadingModTools: the build's
    // label; CompilingGame, CompilingMod: the crate or mod; Message: the text.
    std::string text{};
    // CompilingGame, CompilingMod: the count done; DownloadingModTools: bytes;
    // CheckingMods: the count of mods; Finished: seconds.
    std::uint64_t done = 0;
    std::optional<std::uint64_t> total{};
    NativeRoute route = NativeRoute::UpToDate;
    // LeftOut: the mod and why.
    std::optional<native_mods::LeftOut> left_out{};
};

// Where a build's events go; an empty one drops them.
using NativeBuildProgressSink = std::function<void(NativeBuildProgress const&)>;

// "Prebuilt game: only the mods compile" or "Up to date (no build needed)".
std::string native_route_text(NativeRoute route);

// The event's full sentence in the active language.
std::string build_step_text(NativeBuildProgress const& event);

}  // namespace varneth::native_mods
