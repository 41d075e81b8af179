// The first run of the window as the root keeps it: what `VARNETH_LAUNCHER_PAGE` asked
// of this window, the opening reveal, the welcome card's and the data-collection
// question's state, and the sign-in gates. The welcome overlay and the render root read
// it; the first-run handlers and the reveal step write it.
// Thread rule: the UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "game/telemetry/consent.hpp"
#include "ui/clock.hpp"
#include "ui/handles.hpp"

namespace varneth::launcher {

// The two preview switches of `VARNETH_LAUNCHER_PAGE`: "sign-in" and "getting-ready",
// each compared byte for byte; a value that is not UTF-8 turns neither on.
struct PreviewSwitches {
    bool sign_in = false;
    bool getting_ready = false;
};
PreviewSwitches preview_switches_of(std::optional<std::string> const& value);

enum class Reveal : std::uint8_t { NotStarted, Started, Done };

struct DataCollectionState {
    telemetry::Consent consent;
    telemetry::Choices working;
    std::optional<std::string> error;
    bool preview = false;
    ui::ScrollHandle ask_scroll;
    ui::ScrollHandle preview_scroll;
};

struct FirstRunState {
    // What `VARNETH_LAUNCHER_PAGE` asked of this window when it opened, like the start
    // page: each window reads it anew.
    PreviewSwitches preview;
    bool sign_in_open = false;
    // With the "sign-in" start: the version and instance id selected when the window
    // opened, as the raised sign-in request recorded them.
    std::optional<std::pair<std::string, std::string>> sign_in_target;
    // Where the opening's clock starts: when the window's first frame showed, until
    // the window says so when it was built.
    std::optional<ui::TimePoint> first_frame_at;
    Reveal reveal = Reveal::NotStarted;
    ui::TimePoint reveal_started_at{};
    std::optional<ui::FocusHandle> splash_focus;
    ui::ScrollHandle welcome_scroll;
    DataCollectionState data_collection;
    // The welcome card's "What's sent?" shows what the ping holds.
    bool ping_details_open = false;
    // The sign-in gate: open, and passed at the start.
    bool sign_in_gate_open = false;
    bool start_gate_done = false;
};

}  // namespace varneth::launcher
