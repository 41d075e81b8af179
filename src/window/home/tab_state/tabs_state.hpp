// The state of the selected instance's tabs as one piece, held by the window as an
// entity of its own: a part per tab (its list, its question, its notice), the pictures
// they draw, the row under the pointer and the console. Only the tabs' operations and
// their workers' answers change it; the tabs' views read it.
// Thread rule: the UI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "ui/display_list.hpp"
#include "ui/handles.hpp"
#include "window/kit/picture_store/picture_store.hpp"
#include "window/home/screenshot_viewer/screenshot_viewer.hpp"
#include "window/home/tab_state/tab_state.hpp"

namespace varneth::tab_state {

// The console tab of an instance: the running game's output, or, with none, the last
// game log as read from `logs/latest.log`; kept for the window's life.
struct ConsoleState {
    // The log file as last read, with the instant its last read started and whether a
    // read is under way.
    LogState log;
    // What the last follow check saw: the source's stamp, the line count and the search.
    // Follow or another level sets `pushed` to the largest value, so the next check
    // always differs.
    struct FollowMarks {
        std::uint64_t pushed = 0;
        std::size_t lines = 0;
        std::string query;
    } follow_marks;
    // Sharing the log: the confirmation open, the upload under way, the paste shared.
    LogShare share;
    ui::ScrollHandle scroll;
    // Keeps the newest line in view whenever new lines, fewer lines or another search
    // change what the lines box shows.
    bool follow = true;
    // The glass console's least level shown: 0 every line, 1 warnings and errors, 2 errors.
    std::uint8_t level = 0;
    // Where a frame's layout placed the Home page's tabs with the console under them,
    // their strip at the top. The Home page takes it as it starts the next frame into
    // `last_tabs_box`, which is so empty when the frame before showed no console; a
    // switch of page empties it.
    std::shared_ptr<std::optional<ui::Bounds>> tabs_box = std::make_shared<std::optional<ui::Bounds>>();
    std::optional<ui::Bounds> last_tabs_box;
    // The height the console's lines box was last drawn at; 0 before it was drawn.
    float box_height = 0;
};

struct TabsState {
    // The window's long-jobs registry (a handle sharing the launcher's): the tabs' work
    // on an instance's files holds a ticket from it while it runs.
    long_jobs::LongJobs jobs;
    // The screenshots of the selected instance, shared by the screenshots tab and the
    // viewer over home (the pictures themselves live in `tab_pictures`).
    screenshot_viewer::ScreenshotsState screenshots;
    // The selected instance's other content tabs: its worlds, resource and shader packs
    // and saved servers (its game's log is the console's); and whether its screenshots
    // folder is being read.
    WorldsState worlds;
    PacksState packs;
    InstanceModsState instance_mods;
    ServersState saved_servers;
    // The tabs' pictures (world icons, pack and server pictures, screenshot thumbnails,
    // mod icons), decoded on workers.
    picture_store::PictureCache tab_pictures;
    // Modrinth project id to its icon's address, from `mod-browser/project-icons.json`
    // (read once per run) and the icon requests of installed mods; the ids asked for in
    // this run, answered or not, are never asked for again until the next start.
    std::map<std::string, std::string> project_icons;
    std::set<std::string> project_icons_requested;
    bool project_icons_loaded = false;
    bool screenshots_loading = false;
    // The glass screenshots tab draws its thumbnails blurred, for a screen others can see.
    bool screenshots_blurred = false;
    // The content tabs' list row under the pointer (mods, packs, worlds, servers share
    // it): a row's hover controls show only on that row.
    std::optional<std::string> hovered_row;
    // The console tab's state, kept for the window's life.
    ConsoleState console;
};

}  // namespace varneth::tab_state
