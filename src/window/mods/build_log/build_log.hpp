// The native build log as the window shows it: the log's last 2000 lines, read from the
// end of the file backwards, so a log that has grown without bound costs no more to show
// than its tail; the viewer's state, kept in the `Launcher`; and the viewer card drawn
// over the window with its copy, open, show, refresh and close buttons.
// Thread rule: `read_build_log` on any thread (the window runs it on a worker); the
// state and the viewer on the UI thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/element.hpp"
#include "ui/handles.hpp"
#include "ui/window.hpp"
#include "ui/window_ops.hpp"
#include "window/kit/palette/palette.hpp"

namespace varneth::build_log {

inline constexpr std::size_t k_shown_lines = 2000;

namespace log_state {
struct Loading {};
// No mod has been built yet.
struct Missing {};
// The file could not be read: the system's words, or the preset text.
struct Failed {
    std::string error;
};
// The last lines at most `k_shown_lines`, in file order, without their line ends;
// `cut` when the file holds earlier lines too.
struct Loaded {
    std::vector<std::string> lines;
    bool cut = false;
};
}  // namespace log_state
using BuildLog = std::variant<log_state::Loading, log_state::Missing, log_state::Failed, log_state::Loaded>;

// The file's last lines, split at line feeds (a final line feed ends the last line
// rather than starting an empty one); read from the end, never whole.
BuildLog read_build_log_tail(std::filesystem::path const& path);
// With a preset, `Failed` with it and the file is not touched.
BuildLog read_build_log(std::optional<std::string> const& preset, std::filesystem::path const& path);

// The viewer's fields of the `Launcher`.
struct BuildLogState {
    bool open = false;
    bool reload = false;    // a (re)load is asked for
    bool loading = false;   // a load is in flight
    // Shown in place of the file (as its failure) while present, with the file buttons off.
    std::optional<std::string> preset;
    BuildLog log = log_state::Loading{};
    std::optional<std::string> notice;
    ui::ScrollHandle scroll;
    std::optional<std::string> build_status;
    std::optional<std::string> build_failure;
};

// Opening: the next pump loads the file.
void open_viewer(BuildLogState& state);
// Closing keeps the contents for the next opening; the notice goes.
void close_viewer(BuildLogState& state);
// Whether the pump should start a load now; when so, the state is marked loading.
bool begin_load(BuildLogState& state);
// A load's result: dropped when another reload was asked for meanwhile (the next load
// follows), else shown with the lines box scrolled to its end.
void finish_load(BuildLogState& state, BuildLog log);

// What the viewer's buttons do; each runs on the UI thread from a click.
struct ViewerActions {
    std::function<void()> close;
    std::function<void(ui::WindowOps&)> copy;
    std::function<void()> open_file;
    std::function<void()> reveal;
    std::function<void()> refresh;
};

// The overlay "native-log". `shown_path` is the log's path as people read it.
ui::Element viewer(BuildLogState const& state, std::string const& shown_path, palette::Palette const& palette,
                   ViewerActions const& actions, ui::WindowOps* ops);

}  // namespace varneth::build_log
