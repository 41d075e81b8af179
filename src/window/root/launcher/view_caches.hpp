// What the window keeps drawn or looked up once for its views: the accounts' heads, the
// widths of named boxes, the pictures drawn per key and size, the desktop-shortcut
// answer and the last toggle's notice, and when the side lists were read. Views only
// read them; one missing is asked for on the window's view asks and filled after the
// frame (`fill_view_asks`), so it shows from the next frame on.
// Thread rule: the UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/account/records/account_records.hpp"
#include "ui/clock.hpp"
#include "ui/display_list.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/heads/heads.hpp"
#include "window/root/launcher/messages.hpp"
#include "window/mods/mods_state/mods_state.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::launcher {

// A cached account head: asked for the skin address `skin`; pending until the worker
// answers. A download that failed may be asked again once `retry_at` has come.
struct HeadEntry {
    std::optional<std::string> skin;
    bool pending = true;
    std::optional<heads::Head> head{};
    std::optional<std::chrono::steady_clock::time_point> retry_at{};
    // The face drawn at a tile size and window scale (their bit patterns), each made
    // once; a new face forgets them.
    mutable std::map<std::pair<std::uint32_t, std::uint32_t>, std::shared_ptr<ui::ImageData const>> pictures{};
};
using HeadCache = std::map<std::string, HeadEntry>;
// How long a head whose download failed waits before it is asked again.
inline constexpr std::chrono::seconds k_head_retry{60};

// Drops the entries of accounts no longer listed, marks the accounts that need a
// worker as pending and returns them: those without an entry for their current skin
// that is pending or holds an answer whose retry time has not come.
std::vector<account::records::Account> plan_profile_heads(HeadCache& cache, account::records::Accounts const& accounts,
                                                 std::chrono::steady_clock::time_point now);

// How the last desktop-shortcut toggle ended, for the instance it was for.
struct ShortcutNotice {
    std::string instance;
    bool failed = false;
    std::string text;
};

struct ViewCaches {
    HeadCache profile_heads;
    // Widths of named boxes as last laid out, for the overflow tooltips (the home title).
    glass_ui::WidthCache text_widths = std::make_shared<std::map<std::string, float>>();
    std::map<std::string, std::shared_ptr<ui::ImageData const>> icon_images;
    // Whether the instance asked last has a desktop shortcut; emptied by every toggle.
    std::optional<std::pair<std::string, bool>> shortcut_cache;
    std::optional<ShortcutNotice> shortcut_notice;
    // When the side lists were last read (none: read before the next frame's chrome).
    std::optional<ui::TimePoint> side_lists_loaded_at;
};

// What a view asks of the caches while it draws: run after the frame, true when it
// changed what a view shows.
using ViewAsk = std::function<bool(ViewCaches&)>;
// Runs the asks the views sent while they drew, in their order; true when one changed
// what a view shows, so the window draws again.
bool fill_view_asks(Channel<ViewAsk>& asks, ViewCaches& caches);

// What the views that read the caches (the badges, the marks, the shortcut's answer)
// are lent, and where they ask for what is missing: the shared records (the palette,
// the window's scale, the selected version), the caches, the asks, and the mods page's
// listed packs (a ported pack's loader).
struct ViewReads {
    shared_state::Shared const& shared;
    ViewCaches const& caches;
    Channel<ViewAsk>& asks;
    mods_state::ModsPageState const& mods;
};

}  // namespace varneth::launcher
