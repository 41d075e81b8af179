// The settings page's own state, one part per section: the pane (search, scroll, the
// section marked, a setting asked for), the general rows' language menu, the looks, the
// game's and the network's fields, the data folder, storage, data collection and AI
// sections. The `Launcher` holds it as one entity (`settings_state`); the sections'
// views read their part, and their actions write it through that entity, each in an
// update of its own. An action that also saves the settings (`commit_settings`) does so
// outside its update: the save follows the proxy and game-arguments fields, which are
// parts of this state too.
// Thread rule: the window's thread; workers answer through the window's tasks.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runs/storage/storage_report.hpp"
#include "ui/entity.hpp"
#include "ui/handles.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/line_edit/line_edit.hpp"

namespace varneth::settings_page {

// One setting asked for by its English name in a section (a search hit, the command
// palette), brought into the glass pane once the pane has been laid out holding it;
// `frames` counts the frames it has waited for that. Asked from outside the page, a
// setting typed into a field puts the caret there once it shows.
enum class RevealCaret : std::uint8_t { Stays, ToField };
struct SettingsReveal {
    std::uint8_t section = 0;
    std::string_view label;
    int frames = 0;
    RevealCaret caret = RevealCaret::Stays;
};

// The settings page: its search field with its focus, the pane's scroll and the
// section its navigation marks, and the glass index's row of sections, which scrolls
// sideways when the window is too narrow for it.
struct PaneState {
    line_edit::LineEdit settings_search{"", 80, 28};
    ui::FocusHandle settings_search_focus = ui::FocusHandle::make();
    ui::ScrollHandle settings_scroll;
    std::uint8_t settings_active_section = 0;
    std::optional<SettingsReveal> settings_reveal;
    // The query whose first hit was last brought into view: each new query brings its
    // own first hit up as soon as it is shown, as a click on the hit would.
    std::string revealed_query;
    ui::ScrollHandle settings_index_scroll;
};

// The General rows: whether the language picker's menu is open.
struct GeneralState {
    bool language_menu_open = false;
};

// The Game rows: the game-arguments field, written to `settings.game_args` as typed.
struct GameState {
    line_edit::LineEdit game_args_field{"", 1024, 36};
    ui::FocusHandle game_args_focus = ui::FocusHandle::make();
};

// The Network rows: the proxy field with its focus.
struct NetworkState {
    line_edit::LineEdit proxy_field{"", 256, 36};
    ui::FocusHandle proxy_focus = ui::FocusHandle::make();
};

// The look rows.
struct LooksState {
    // The Glass and Blur sliders: each track's bounds from the last layout, the slider a
    // press holds (2 for none) and where on the knob it was taken.
    std::shared_ptr<std::array<std::optional<ui::Bounds>, 2>> look_slider_bounds =
        std::make_shared<std::array<std::optional<ui::Bounds>, 2>>();
    std::uint8_t look_slider_active = 2;
    float look_slider_grab = 0;
    // The last picture for Home's background that could not be used.
    std::optional<std::string> look_notice;
    // What the picture's import said, for under the notice.
    std::optional<std::string> look_notice_details;
    // The hue strip under the accent row: whether it shows, whether a press on it holds,
    // and its bounds from the last layout.
    bool hue_strip_open = false;
    bool hue_dragging = false;
    glass_ui::BoundsCell hue_strip_bounds = std::make_shared<std::optional<ui::Bounds>>();
    // The accent row's hex field and its focus.
    line_edit::LineEdit accent_field{"", 16, 10};
    ui::FocusHandle accent_focus = ui::FocusHandle::make();
};

// The data folder section: the folder chosen for a move and awaiting its
// confirmation, the real folder behind a data folder that is a link, the section's
// notice (refusals and errors) and the report of the last finished move.
struct DataFolderState {
    std::optional<std::filesystem::path> data_move_target;
    std::optional<std::filesystem::path> data_folder_link;
    std::optional<std::string> data_folder_notice;
    std::optional<std::string> data_move_result;
};

// The storage section: the last count, the last storage error, whether a count or a
// clean-up runs, and the clean-up asked about (one category or all; none while no
// question is open).
struct StorageState {
    std::optional<storage::StorageReport> storage_report;
    std::optional<std::string> storage_notice;
    // Held while a count or a clean-up runs: it keeps a data move from starting under it.
    long_jobs::Ticket storage_job_running;
    std::optional<storage::CleanupRequest> storage_confirm;
    // Prunes to the cache limit: asked for (a lower limit asks once), and covered by the
    // last pruning job that finished; the running job's count when it prunes.
    std::uint32_t prune_requests = 0;
    std::uint32_t prune_done = 0;
    std::optional<std::uint32_t> storage_job_prunes;
    // `page_requests` when the last storage job started: a failed count is tried again
    // once the settings page is opened anew, not on every frame.
    std::uint32_t storage_job_visit = 0;
    // The storage section's native mods row: taking the permission back counts the
    // switched-on native mods first (`counting`, for the page visit `visit`), then asks
    // with the counts (mods, instances); `native_mods_notice` is the row's last failure,
    // or the mod a withdrawal couldn't switch off. A page switch closes the question.
    struct NativeTurnOff {
        bool counting = false;
        std::uint32_t visit = 0;
        std::optional<std::pair<std::size_t, std::size_t>> asking;
    };
    NativeTurnOff native_turn_off;
    std::optional<std::string> native_mods_notice;
};

// The AI section.
struct AgentsState {
    // The No AI switch as last read from Varneth's data folder (none before the first
    // read; read again whenever the file changes) and the section's last failure.
    std::optional<bool> no_ai;
    bool no_ai_loading = false;
    std::optional<std::string> agent_notice;
    // Connecting an AI agent: the chosen client (shown clamped to the last), the copy
    // button pressed last, whether an add command or a connection test runs, and
    // whether the notice reports a success.
    std::size_t agent_client = 0;
    std::optional<std::string> agent_copied;
    bool agent_busy = false;
    bool agent_notice_ok = false;
};

// The data-collection section.
struct PrivacyState {
    // The section's last outcome, and what the service said of a failure.
    std::optional<std::string> data_notice;
    std::optional<std::string> data_notice_details;
    // The keys of the collection rows whose "What's sent?" detail is open.
    std::vector<std::string> sent_detail_keys;
    // Its preview of what would be sent (caption and JSON), the outbox's count as last
    // listed, the armed "Delete my data" and whether a preview or deletion runs.
    std::optional<std::pair<std::string, std::string>> telemetry_preview;
    std::optional<std::size_t> outbox_count;
    // `page_requests` when the outbox was last listed: each visit of the page lists it
    // again, as reports arrive and leave while the launcher runs.
    std::uint32_t outbox_count_visit = 0;
    bool delete_armed = false;
    bool data_job_running = false;
    ui::ScrollHandle telemetry_preview_scroll;
};

struct SettingsState {
    PaneState pane;
    GeneralState general;
    LooksState looks;
    GameState game;
    NetworkState network;
    DataFolderState data_folder;
    StorageState storage;
    PrivacyState privacy;
    AgentsState agents;
};

using SettingsEntity = ui::Entity<SettingsState>;
// What the sections' handlers hold of the page's state.
using SettingsHandle = ui::WeakEntity<SettingsState>;

// Runs `f` on one part of the page's state, lent to this call alone: no other update
// of the state may run inside it (the settings save among them).
template <class Part, class F>
decltype(auto) update_part(SettingsEntity& state, Part SettingsState::*part, F&& f) {
    return state.update([&](SettingsState& whole) -> decltype(auto) { return std::forward<F>(f)(whole.*part); });
}

// The same through the state's weak handle, as a page's handlers hold it: the body's
// value, or "entity released" once the page's state is gone.
template <class Part, class F>
auto update_part(SettingsHandle const& state, Part SettingsState::*part, F&& f) {
    return state.update([&](SettingsState& whole) -> decltype(auto) { return std::forward<F>(f)(whole.*part); });
}

// What a switch to another page closes: the storage section's native-mods question
// and its notice.
void close_on_page_switch(StorageState& storage);

}  // namespace varneth::settings_page
