// The Versions page, page 1 of the window, in both looks: the header with the switch
// for installing new versions, the size the installed versions use, the groups of
// builds that live only on this computer, and the release list in its state (loading,
// empty, failed, loaded) with each release's actions and notes. A frame whose installed
// list is not the one measured asks for a measurement, which runs after it. In the glass look every version is
// a "version line"; the blocks look draws the rows of `blocks_versions`. The page draws
// from the shared records, its own state, the operation queue and the content's
// scroll; its clicks change its own state through its entity's weak handle, or ask the
// window (`VersionsWindow`, and the rows' `blocks_versions::RowsWindow`).
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game/release_selection/release_selection.hpp"
#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "window/versions/blocks_versions/blocks_versions.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/home/home.hpp"
#include "window/home/home_state/home_state.hpp"
#include "window/root/launcher/navigation.hpp"
#include "window/jobs/operation_queue/operation_queue.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::glass_versions {

using release_selection::ReleaseRecord;
using SizeOf = std::function<std::optional<std::uint64_t>(std::string const& tag)>;

// What the page asks of the window beyond its own state and the rows' answers. A click
// calls them once the page's own update is over, so each may update the window.
struct VersionsWindow {
    // "versions-auto-install": the setting turned (`launcher::toggle_install_new_versions`).
    std::function<void()> toggle_install_new_versions = [] {};
    // "Try again" of the release area: the release list fetched again.
    std::function<void()> retry_release_list = [] {};
    // "Import a game build…": the question whether the user trusts an unsigned program.
    std::function<void()> ask_build_import = [] {};
    // The question's answer: trusted opens the chooser (or imports the dropped file).
    std::function<void(bool trusted)> answer_build_import = [](bool) {};
};

// What the page's handlers hold: the rows' links (the page state's weak handle, what
// the window lends every page, the rows' answers) and the page's own answers.
struct VersionsLinks {
    blocks_versions::RowsLinks rows;
    VersionsWindow window;
};

// What the page reads for one frame.
struct VersionsView {
    shared_state::Shared const& shared;
    home_state::VersionsPage const& page;
    operation_queue::OperationQueue const& operations;
    // The content's scroll, which the release list and long notes follow.
    launcher::Navigation const& nav;
    // Whether a game build's import runs.
    bool importing;
    VersionsLinks const& links;

    blocks_versions::RowsView rows() const { return {shared, page, operations, links.rows}; }
};

ui::Element render_versions(VersionsView const& view);

// The "Installed here" group's rule: neither a native-mod nor an imported build, and
// not named by the release list.
bool keep_installed_here(std::string const& tag, std::span<std::string const> release_tags);

// "Installed versions use {size}.", or empty when nothing is measured.
std::string size_sentence(std::uint64_t total);
// The release area's notice when the list failed: the offline sentence when the code
// host could not be reached, else "Couldn't load Varneth's versions. {error}".
std::string failed_list_text(home_state::FetchFailure const& failure);
// A glass release row's name: the release's title after its first ": " (the whole title
// without one); empty for a release without a title, which its tag then names.
std::string release_name(ReleaseRecord const& release);
// A release's day as "Jan 12", with its time "Jan 12, 14:30 UTC".
std::string format_date_time(std::string const& date, std::string const& time);

// A status label after a version's name: the dot in its tone, then the translated text.
ui::Element status_label(glass_ui::StatusKind tone, std::uint32_t colour, std::string_view text);
// The busy indicator: with a fraction, its whole percent beside the install's bar; else
// the text beside a moving bar.
ui::Element busy_row(VersionsView const& view, std::optional<float> fraction, std::string text);
// A titled group of installed builds, those `keep` takes of the installed tags and then
// of those being removed, each a version line; none when it keeps none.
std::optional<ui::Element> installed_group(VersionsView const& view, std::string_view title,
                                           std::function<bool(std::string const&)> const& keep,
                                           std::optional<std::string> const& message, SizeOf const& size_of);

// One change of a release's notes: a dot, then the text as written.
ui::Element change_row(std::string const& change);
// A section of the notes: its title when asked for, then its changes.
ui::Element notes_section(home::NotesSection const& section, bool show_title);

// A version's line: its name and labels, the detail (with its users and size), the
// actions at its right, and the version's notice under it.
ui::Element version_line(VersionsView const& view, std::string const& tag, std::string name, std::string detail, bool latest,
                         SizeOf const& size_of, ui::Element actions);
// "Use", the bin (inert with its tip while instances play the version) or the
// removal question.
ui::Element version_actions(VersionsView const& view, std::string const& tag);
// A release's right side: its install's progress, its removal, its actions when
// installed, the no-build notice, or "Install" ("Try again" after a failure).
ui::Element release_actions(VersionsView const& view, ReleaseRecord const& release);

// The release's What's new, open by default for the newest; none without a summary.
std::optional<ui::Element> whats_new(VersionsView const& view, ReleaseRecord const& release, bool open_by_default);
// The release's whole notes behind the "Patch notes" header.
ui::Element patch_notes(VersionsView const& view, ReleaseRecord const& release);

}  // namespace varneth::glass_versions
