// The data folder section of the settings page, in both looks: where the launcher keeps
// its data, opening it, choosing an empty folder and confirming a move of all data, and
// the repairs after a move (the real folder behind a linked data folder, another try at
// opening the data folder, the default folder). The move itself runs in a second copy of
// the launcher (`--relocate-data`); this window quits once it has started it, so the two
// never work on the data at once.
// The section writes its own state through the page's handle; the file chooser, the
// settings' save and quitting it asks of the window (`DataFolderWindow`), which the
// render root binds.
// Thread rule: the UI thread; the chooser's answer comes back as a window task.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "ui/element.hpp"
#include "ui/window_ops.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"
#include "window/settings_page/state/settings_state.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::settings_page::location_page {

using ChosenPaths = Result<std::vector<std::filesystem::path>>;

// What the section asks of the window: each is called from a click, outside any update.
struct DataFolderWindow {
    // The window's file chooser; `answer` runs on the UI thread with the picked paths
    // (none when cancelled), or why no chooser could be shown, which the window has
    // already said in a toast.
    std::function<void(ui::PathChoice const& choice, std::function<void(ChosenPaths const&)> answer)> choose;
    // True when the settings are saved: at once unless their last save failed, then
    // after another try at it.
    std::function<bool()> settings_saved;
    // The window closes.
    std::function<void()> quit;
};

// What the section's handlers hold: the page's state, what the window lends them, the
// window's long jobs (asked again at each click) and the program that moves the data
// (this launcher's own executable when empty).
struct DataFolderHandles {
    SettingsHandle state;
    launcher::PageContext context;
    long_jobs::LongJobs jobs;
    std::filesystem::path move_program;
};

// Why a move can't start now: an environment override of the data folders, or work
// that uses the data (a game, a server, a download, a build, an import, a sign-in).
std::optional<std::string> move_blocker(long_jobs::LongJobs const& jobs);

// "Could not choose data folder: {error}" as the section's notice.
void show_choose_error(DataFolderState& section, std::string const& error);

// The buttons' actions, as their clicks run them.
void choose_move_target(DataFolderHandles const& handles, DataFolderWindow const& window);
void confirm_move(DataFolderHandles const& handles, DataFolderWindow const& window);
void cancel_move(DataFolderState& section);

ui::Element render(DataFolderState const& section, shared_state::Shared const& shared, DataFolderHandles const& handles,
                   DataFolderWindow const& window);

}  // namespace varneth::settings_page::location_page
