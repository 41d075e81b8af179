// The release rows of the versions page in the blocks look: one row per release of
// the launcher's release list, its tag and title, its date and sizes, its status, and
// at its right end the control its state calls for (the install's progress, the
// removal's, the installed build's controls, "Install", or the notice that there is
// no build for this computer), with the release's refused install under it. Rows
// keep no state: each frame builds them from the shared records, the Versions page's
// state and the operation queue. A row's clicks change the page's own state through
// its entity's weak handle, or ask the window (`RowsWindow`).
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/release_selection/release_selection.hpp"
#include "window/home/home_state/home_state.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/jobs/operation_queue/operation_queue.hpp"
#include "window/kit/palette/palette.hpp"
#include "window/root/shared_state/shared_state.hpp"
#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"

namespace varneth::blocks_versions {

using release_selection::ReleaseRecord;

// What a version's row asks of the window beyond the page's own state. A click calls
// them once the page's own update is over, so each may update the window.
struct RowsWindow {
    // "Install": the release's install queued for the selected instance.
    std::function<void(ReleaseRecord const&)> install = [](ReleaseRecord const&) {};
    // "Use": the version recorded for the instance.
    std::function<void(std::string const& instance_id, std::string const& tag)> use_version =
        [](std::string const&, std::string const&) {};
    // The removal's last press: the version removed, unless a Varneth instance plays it
    // (then the bin's tip becomes the line's notice).
    std::function<void(std::string const& tag)> remove_version = [](std::string const&) {};
};

// What the rows' handlers hold: the weak handle of the page's state, what the window
// lends every page, and the window's answers.
struct RowsLinks {
    ui::WeakEntity<home_state::VersionsPage> page;
    launcher::PageContext context;
    RowsWindow window;
};

// A click that changes the page's own state, then asks for a frame; once the page has
// gone it only asks for the frame.
template <class Change>
auto on_page(RowsLinks const& links, Change change) {
    return [page = links.page, redraw = links.context.redraw, change](ui::ClickEvent const&, ui::EventContext&) {
        best_effort(page.update(change));
        redraw();
    };
}

// What the rows read for one frame.
struct RowsView {
    shared_state::Shared const& shared;
    home_state::VersionsPage const& page;
    operation_queue::OperationQueue const& operations;
    RowsLinks const& links;
};

// The page's table of installed sizes, from its scan of the versions folder.
struct SizeTable {
    std::vector<std::string> installed;
    std::vector<std::pair<std::string, std::uint64_t>> sizes;  // tag, bytes on disk
};

// What the page hands to every row of one frame.
struct ListContext {
    std::span<ReleaseRecord const> releases;
    // The records, the page's state (the notice under a version's row), the queue and
    // the links for the Install click.
    RowsView const& view;
    SizeTable const& sizes;
    palette::Palette const& palette;
    // The installed build's controls and the patch notes belong to the versions page;
    // a row leaves them out while the page gives none.
    std::function<ui::Element(std::string const& tag)> installed_controls;
    std::function<ui::Element(ReleaseRecord const& entry)> patch_notes;
};

// The row of the release at `position`, which is below the list's length.
ui::Element render(ListContext const& context, std::size_t position);

// The page's lookup of an installed version's measured bytes.
using SizeOf = std::function<std::optional<std::uint64_t>(std::string const& tag)>;

// A titled group of the installed (and being removed) builds `keep` takes; nothing
// when it takes none. `title` is English; `message` is shown as given.
std::optional<ui::Element> installed_group(RowsView const& view, std::string_view title,
                                           std::function<bool(std::string const&)> const& keep,
                                           std::optional<std::string> const& message, SizeOf const& size_of);
// One installed build's row: its name, what it was built from, its size, "In use",
// and its actions (or "Removing…").
ui::Element version_row(RowsView const& view, std::string const& tag, SizeOf const& size_of);
// "Use" (when it would change the selected instance) and the two-step "Remove".
ui::Element version_actions(RowsView const& view, std::string const& tag);

// The date, the download size and the size on disk that are known, joined by "  ·  ".
std::string meta_line(ReleaseRecord const& entry, SizeTable const& sizes);
// The name after its first ": ", or the whole name.
std::string_view title_of(std::string_view name);
// The progress as a whole percentage, halves to the even one: 0.427 gives "43%".
std::string percent_text(float progress);

}  // namespace varneth::blocks_versions
