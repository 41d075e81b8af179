// The Home page, page 0 of the window, in both looks. `render_home` decides, every
// frame and in a fixed order, what the page shows: the no-version state when the
// selected Varneth instance has no installed version; else the body (the glass body,
// or the blocks look's header, status strip and Resources rows), the preparing block
// while a preparation runs, and the notices (preparation, install failure, the last
// game's end, the line under Play). Handlers change the `Launcher` through its weak
// handle and the operations of `home`.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "game/instances/instance.hpp"
#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/glass_home/glass_home.hpp"
#include "window/home_state/home_state.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::blocks_play {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// The invite-code entries are drawn only when the window is given. Without the
// overview, the blocks page leaves out what `home_overview` draws. `link` is what the
// glass body is lent and what both looks' presses ask of the window.
ui::Element render_home(Launcher const& launcher, LauncherHandle const& handle, glass_home::HomeLink const& link,
                        ui::Window* window = nullptr, bool with_overview = true);
// Home's step before `render_home` (with the same window and overview) and before
// `home_overview` is drawn: what their views show of other parts is settled first (the
// memory card's field and drag, a launch panel or export page of an instance no longer
// selected closed), so the views only read.
void prepare_home(Launcher& launcher, ui::Window const* window, bool with_overview = true);
void prepare_overview(Launcher& launcher, ui::Window const* window);
// The blocks page's overview of the selected instance: its card, the resources rows and
// the invite-code entries, in the content tabs' Overview tab. In the no-version state
// the instance's card and a row that leads to the Versions page. Empty in the glass look.
ui::Element home_overview(Launcher const& launcher, LauncherHandle const& handle, ui::Window* window);

// What the page works out once per frame.
struct HomeFacts {
    std::string version;  // empty for a Java instance
    bool java = false;
    bool prepared = false;
    // A prepared version without the game's sounds plays silently.
    bool sounds = true;
    std::string minecraft_version;
    bool ready = false;
};
// None when the page is the no-version state.
std::optional<HomeFacts> home_facts(Launcher const& launcher);

// The blocks home header, built every frame from the `Launcher`. While a preparation
// runs, Play stands for a progress label, "Getting ready… 34%" with the downloads'
// Cancel while they report a share; else Play ("Running", or the step under way, while
// a game runs or starts), the pre-launch command's Cancel, the version chooser of a
// Varneth instance, "Mods" and, for a listed instance, "Folder". `ready`: the selected
// instance plays without a preparation; `java`: it is a Minecraft: Java Edition one.
ui::Element home_header(Launcher const& launcher, LauncherHandle const& handle, glass_home::HomeWindow const& home_window, bool ready,
                        bool java);

// The Resources row's text, by the preparation's state (first rule that applies).
std::string resources_text(bool preparing, bool prepared, bool sounds, bool has_minecraft_folder,
                           std::string_view minecraft_version);

// "Not played yet", or "{time} in total · last played {when}".
std::string instance_summary_line(instances::Instance const& entry);

// The colours of the preparation's stage row: the stage under way, those finished and
// those still to come.
struct StageColours {
    ui::Rgba current;
    ui::Rgba finished;
    ui::Rgba coming;
};
// One stage of that row (0 "Game files", 1 "Java", 2 "Sounds", 3 "Prepare"): a finished
// one with its check mark.
ui::Element stage_step(int step, int current, StageColours const& colours);
// The page when the selected Varneth instance has no installed version: how the first
// install goes, the way to the Versions page and, when given, the memory setting.
ui::Element no_version_page(Launcher const& launcher, LauncherHandle const& handle,
                            std::optional<ui::Element> memory = std::nullopt);
// The preparing block: the bar, the line with its time left, the stages.
std::optional<ui::Element> preparing_block(home_state::HomePage const& state, Launcher const& launcher,
                                           std::string_view minecraft_version);
// The notice of a version that is gone or a preparation that failed, with Reinstall
// when the release list has the version.
std::optional<ui::Element> prepare_notice_panel(Launcher const& launcher, LauncherHandle const& handle);
// The install failure box, the line under Play, the last game's end and the
// graphics-API notice (whose answer it caches for the frame).
ui::Element home_notices(home_state::HomePage const& state, Launcher const& launcher, LauncherHandle const& handle);

}  // namespace varneth::blocks_play
