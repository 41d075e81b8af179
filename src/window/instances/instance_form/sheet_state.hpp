// The state of the sheet that edits one instance, held by the window as an entity of
// its own: the section shown, the launch commands' panel, the space its folder takes
// and its export page.
// Thread rule: the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runs/launch/launch_options.hpp"

namespace varneth::instance_form {

// The launch commands the editor shows for one instance: the launch fields
// (`Field::PreLaunch` to `Field::PostExit`) hold its texts, `tools` what this computer offers, `switches` GameMode, MangoHud and the
// dedicated GPU as the user set them (none: as saved).
struct LaunchPanel {
    std::string instance;
    launch::LinuxTools tools;
    std::optional<std::array<bool, 3>> switches{};
    // How the last save of the options alone ended: its finished sentence.
    struct Outcome {
        bool failed = false;
        std::string text;
    };
    std::optional<Outcome> outcome{};
};

// The space one instance's folder takes, measured once on a worker (none: still
// measuring).
struct SpaceUsed {
    std::string instance;
    std::optional<std::uint64_t> bytes;
};

// The export page of one instance: its worlds with whether each goes in, the format
// (0 a Modrinth pack, 1 a plain zip), whether an export runs and how the last ended
// (a failure's text, or the message and the written file).
struct ExportWorld {
    std::string folder;
    std::string name;
    bool include = false;
};
struct ExportDone {
    std::string message;
    std::filesystem::path file;
};
struct ExportState {
    std::string instance;
    std::vector<ExportWorld> worlds;
    std::optional<std::variant<std::string, ExportDone>> result;
    std::uint8_t format = 0;
    bool exporting = false;
    // The number of the export this page started last; 0 before its first.
    std::uint64_t run = 0;
};

struct SheetState {
    std::uint8_t sheet_section = 0;
    std::optional<LaunchPanel> launch_panel;
    std::optional<SpaceUsed> space_used;
    std::optional<ExportState> export_state;
};

}  // namespace varneth::instance_form
