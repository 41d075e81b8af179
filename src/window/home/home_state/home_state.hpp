// The Home and Versions pages' own state, each held by the `Launcher` in an entity of
// its own: what the pages show of the release list's fetch, the versions' lines, their
// notes and sizes, the build import, and Home's tabs, preparation, notices, counts and
// memory card. The pages' operations and handlers and the drain's handlers write it;
// views only read it (the instance sheet's memory row shows the card's last save). A view that needs work done (the folder sizes measured, the graphics-API
// notice read from the files) posts it to the window's channel, and the drain after
// the frame does it.
// Thread rule: the UI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "game/releases/code_host.hpp"
#include "runs/launch/graphics_api_record.hpp"
#include "ui/clock.hpp"
#include "ui/virtual_list.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/page_tabs.hpp"
#include "window/versions/notes_cache/notes_cache.hpp"

namespace varneth::home_state {

// Why the release list or the update check failed: what the code host did, worded as it
// is drawn so that it reads in the window's language of the moment, or the window's own
// sentence (a worker that could not start); empty text while nothing failed.
using FetchFailure = std::variant<std::string, releases::CodeHostFailure>;

// The last install or removal that failed or could not start: its tag, the sentence the
// row shows in the reader's language, and the service's own text for the details line
// beneath it (empty: the sentence says all).
struct InstallError {
    std::string tag;
    std::string message;
    std::string details{};
};

// Where Varneth's release list stands: no answer yet, loaded, or failed.
enum class ReleaseList : std::uint8_t { Waiting, Loaded, Failed };

// The Versions page.
struct VersionsPage {
    // The release list, and its failure (`release_error`) once it failed.
    ReleaseList release_list_state = ReleaseList::Waiting;
    FetchFailure release_error;
    // The release rows' measured heights, for the page's virtual list; a page switch
    // starts a new one, as the page comes back at the top.
    ui::ListState releases_list;
    // The version line asking its removal question and the notice under a version's
    // line; the measured folder sizes and the installed list they were started for;
    // the releases whose "What's new" (absent until the first click: the newest is
    // open), technical details and patch notes are open, and the parsed notes (parsed
    // as a release's notes are first drawn, so the cache is filled through a view).
    std::optional<std::string> remove_confirm_tag;
    std::optional<InstallError> version_notice;
    std::vector<std::pair<std::string, std::uint64_t>> version_sizes;
    std::vector<std::string> sized_tags;
    std::optional<std::set<std::string>> whats_new_open;
    std::set<std::string> technical_open;
    std::set<std::string> patch_notes_open;
    mutable notes_cache::NotesCache release_notes_cache;
    // Importing a game build from the Versions page: the question whether the user
    // trusts an unsigned program (with the file when it was dropped, else the chooser
    // opens on the answer) and the last import's failure. Whether an import runs is the
    // launcher's `importing`, which the data folder's move also asks.
    struct BuildImportQuestion {
        std::optional<std::filesystem::path> file;
    };
    std::optional<BuildImportQuestion> build_import_question;
    std::optional<std::string> import_error;
    // What the import said of its failure, for the details line under `import_error`.
    std::string import_error_details;
};

// The measured bytes of an installed version: none for a tag not in `installed`.
std::optional<std::uint64_t> installed_size_of(VersionsPage const& page, std::span<std::string const> installed,
                                               std::string_view tag);
// The measured bytes of every installed version.
std::uint64_t installed_total(VersionsPage const& page, std::span<std::string const> installed);
// A measurement's answer: kept when it was made for the list last asked (`sized_tags`),
// else stale and dropped. True when kept.
bool take_version_sizes(VersionsPage& page, std::vector<std::string> const& tags,
                        std::vector<std::pair<std::string, std::uint64_t>> sizes);
// Whether the release's What's new is open; `by_default` before the first click.
bool whats_new_is_open(VersionsPage const& page, std::string const& tag, bool by_default);
// A click on a What's new header: the first click starts from `newest` open.
void toggle_whats_new(VersionsPage& page, std::optional<std::string> const& newest, std::string const& tag);
// The headers of Technical details and Patch notes: each opens and closes per tag.
void toggle_technical_details(VersionsPage& page, std::string const& tag);
void toggle_patch_notes(VersionsPage& page, std::string const& tag);

// The Home page.
struct HomePage {
    // The content tab shown under Home's body.
    glass_ui::HomeTab home_tab = glass_ui::HomeTab::Overview;
    // The version being prepared and the time-left base (a moment and the files
    // finished then).
    std::optional<std::string> preparing_tag;
    std::optional<std::pair<ui::TimePoint, std::uint64_t>> prepare_eta_base;
    // Whether the pointer is over the glass folder card (its hover listener says).
    bool folder_hovered = false;
    // The graphics-API notice: the game folder it was last worked out for with its
    // answer (emptied by the answers and by the renderer fallback, so the next frame
    // asks the files again), and the last answer that failed.
    std::optional<std::pair<std::filesystem::path, std::optional<launch::GraphicsApiNotice>>> graphics_api_notice;
    std::optional<std::string> graphics_api_notice_error;
    // The people playing now, as the telemetry service last counted them.
    std::optional<std::uint64_t> players_now;
    // The players on the official server, as its last ping answered; none when it
    // didn't answer or before the first.
    std::optional<std::uint64_t> official_players;
    // The machine's memory in MB, read once per window for the memory card's bar, and
    // the bar's bounds as the last frame laid it out.
    std::optional<std::uint32_t> total_memory;
    glass_ui::BoundsCell memory_bar = std::make_shared<std::optional<ui::Bounds>>();
    // Home's memory card: the instance whose memory field was typed into (committed when
    // the field is left), the value the bar is dragged to (saved when it is let go),
    // the instance the card showed last, whether a dialog has taken the memory field since,
    // and how the card's last save ended (failed, its sentence), which the instance
    // sheet's memory row shows too.
    std::optional<std::string> memory_typed_for;
    std::optional<std::uint32_t> memory_drag;
    std::optional<std::string> memory_card_for;
    bool memory_field_lent = false;
    struct MemoryStatus {
        bool failed = false;
        std::string text;
    };
    std::optional<MemoryStatus> memory_status;
};

}  // namespace varneth::home_state
