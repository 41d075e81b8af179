// The Home page, page 0 of the window, in both looks. `render_home` decides, every
// frame and in a fixed order, what the page shows: the no-version state when the
// selected Varneth instance has no installed version; else the body (the glass body,
// or the blocks look's header, status strip and Resources rows), the preparing block
// while a preparation runs, and the notices (preparation, install failure, the last
// game's end, the line under Play). The views draw from what they read
// (`PlayPageReads`); handlers change the page's own states through their weak handles,
// run Home's presses over the window's state and ask the window for the rest
// (`PlayPageWindow`), so the page needs nothing of the root.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/instances/instance.hpp"
#include "game/release_selection/release_selection.hpp"
#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/home/glass_home/glass_home.hpp"
#include "window/home/home_state/home_state.hpp"
#include "window/instances/instance_form/instances_state.hpp"
#include "window/instances/instance_form/sheet_state.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/first_run.hpp"
#include "window/root/launcher/navigation.hpp"
#include "window/home/blocks_play/memory_card.hpp"
#include "window/root/launcher/view_caches.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::blocks_play {

// What the page reads for one frame: what the glass body reads (the records, what
// Play's rules read, Home's state, the menus, the text fields, the measured widths),
// what the badges and the shortcut's answer read, the first run's marks (the consent's
// version, the getting-ready preview), the instance sheet (its export page and launch
// panel), the instances page's state (the removal question) and whether an instance
// dialog is open (which hides the memory card).
struct PlayPageReads {
    glass_home::HomeReads home;
    launcher::ViewReads views;
    launcher::FirstRunState const& first_run;
    instance_form::SheetState const& sheet;
    instance_form::InstancesState const& instances;
    bool instance_dialog_open = false;

    shared_state::Shared const& shared() const { return home.play.shared; }
};

// What the blocks page asks of the window beyond its own states and Home's presses.
// Each runs outside every update, as a click's handler calls it; `release_for_tag` is
// asked while the page draws and only reads.
struct PlayPageWindow {
    // The window's page `page`.
    std::function<void(launcher::Page page)> show_page = [](launcher::Page) {};
    // Settings opened at its Accounts section.
    std::function<void()> open_accounts = [] {};
    // "Got it" of the ping notice: seen for good, and the settings saved.
    std::function<void()> ping_notice_seen = [] {};
    // Prepares the version `tag`: the game from Mojang's download when `download`, else
    // from the Minecraft folder.
    std::function<void(std::string const& tag, bool download)> prepare = [](std::string const&, bool) {};
    // "Reinstall" of the preparation notice.
    std::function<void(release_selection::ReleaseRecord const& release)> reinstall =
        [](release_selection::ReleaseRecord const&) {};
    // "Try again" of the no-version state: the install failure goes, then the release
    // `tag` is queued for the selected instance, or the release list read again.
    std::function<void(std::optional<std::string> const& tag)> retry_first_version = [](std::optional<std::string> const&) {};
    // The listed release with a download of a version not installed; none else.
    std::function<std::optional<release_selection::ReleaseRecord>(std::string const& tag)> release_for_tag =
        [](std::string const&) { return std::optional<release_selection::ReleaseRecord>(); };
    // The instance dialogs: the editor of `instance`, the copy of the selected one.
    std::function<void(instances::Instance const& instance)> open_instance_form = [](instances::Instance const&) {};
    std::function<void()> open_copy_form = [] {};
    // Records `tag` as the version of instance `id`; the store's refusal, if any.
    std::function<std::optional<std::string>(std::string const& id, std::string const& tag)> choose_instance_version =
        [](std::string const&, std::string const&) { return std::optional<std::string>(); };
    // The launch panel loaded for `instance`, and its Save.
    std::function<void(instances::Instance const& instance)> load_launch_panel = [](instances::Instance const&) {};
    std::function<void()> save_launch_options = [] {};
};

// What the page's handlers hold: Home's link (its state's handle, the page context and
// the glass body's answers, whose `press` runs Home's presses), the sheet's and the
// instances page's handles, the removal's answer and the window's answers.
struct PlayPageLink {
    glass_home::HomeLink home;
    ui::WeakEntity<instance_form::SheetState> sheet;
    ui::WeakEntity<instance_form::InstancesState> instances;
    instances_page::InstancesWindow removal;
    PlayPageWindow window;
};

// A click handler that asks the window with `ask`, then asks for a frame.
template <class F>
auto ask_click(F ask) {
    return [ask = std::move(ask)](ui::ClickEvent const&, ui::EventContext& context) {
        ask();
        context.window().refresh();
    };
}

// The invite-code entries are drawn only when the window is given. Without the
// overview, the blocks page leaves out what `home_overview` draws.
ui::Element render_home(PlayPageReads const& reads, PlayPageLink const& link, ui::Window* window = nullptr,
                        bool with_overview = true);
// Home's step before `render_home` (with the same window and overview) and before
// `home_overview` is drawn: what their views show of other parts is settled first (the
// memory card's field and drag, a launch panel or export page of an instance no longer
// selected closed), so the views only read.
void prepare_home(instances_page::InstancesParts parts, ui::Entity<home_state::HomePage>& home,
                  ui::Window const* window, bool with_overview = true);
void prepare_overview(instances_page::InstancesParts parts, ui::Entity<home_state::HomePage>& home,
                      ui::Window const* window);
// The memory card's parts (`memory_card.hpp`) in one step of the window: the dialog's
// parts and Home's state.
MemoryCardParts memory_card_parts(instances_page::InstancesParts parts, ui::Entity<home_state::HomePage>& home);
// The blocks page's overview of the selected instance: its card, the resources rows and
// the invite-code entries, in the content tabs' Overview tab. In the no-version state
// the instance's card and a row that leads to the Versions page. Empty in the glass look.
ui::Element home_overview(PlayPageReads const& reads, PlayPageLink const& link, ui::Window* window);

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
std::optional<HomeFacts> home_facts(shared_state::Shared const& shared);

// The blocks home header, built every frame from what the page reads. While a preparation
// runs, Play stands for a progress label, "Getting ready… 34%" with the downloads'
// Cancel while they report a share; else Play ("Running", or the step under way, while
// a game runs or starts), the pre-launch command's Cancel, the version chooser of a
// Varneth instance, "Mods" and, for a listed instance, "Folder". `ready`: the selected
// instance plays without a preparation; `java`: it is a Minecraft: Java Edition one.
ui::Element home_header(PlayPageReads const& reads, PlayPageLink const& link, bool ready, bool java);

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
ui::Element no_version_page(PlayPageReads const& reads, PlayPageLink const& link,
                            std::optional<ui::Element> memory = std::nullopt);
// The preparing block: the bar, the line with its time left, the stages.
std::optional<ui::Element> preparing_block(PlayPageReads const& reads, PlayPageLink const& link,
                                           std::string_view minecraft_version);
// The notice of a version that is gone or a preparation that failed, with Reinstall
// when the release list has the version.
std::optional<ui::Element> prepare_notice_panel(PlayPageReads const& reads, PlayPageLink const& link);
// The install failure box, the line under Play, the last game's end and the
// graphics-API notice (whose answer it caches for the frame).
ui::Element home_notices(PlayPageReads const& reads, PlayPageLink const& link);

}  // namespace varneth::blocks_play
