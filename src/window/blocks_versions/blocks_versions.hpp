// The release rows of the versions page in the blocks look: one row per release of
// the launcher's release list, its tag and title, its date and sizes, its status, and
// at its right end the control its state calls for (the install's progress, the
// removal's, the installed build's controls, "Install", or the notice that there is
// no build for this computer), with the release's refused install under it. Rows
// keep no state: each frame builds them from the `Launcher`.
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

#include "window/home_state/home_state.hpp"
#include "window/launcher/launcher.hpp"
#include "window/palette/palette.hpp"
#include "ui/element.hpp"
#include "ui/entity.hpp"

namespace varneth::blocks_versions {

using release_selection::ReleaseRecord;
using launcher::Launcher;

// The page's table of installed sizes, from its scan of the versions folder.
struct SizeTable {
    std::vector<std::string> installed;
    std::vector<std::pair<std::string, std::uint64_t>> sizes;  // tag, bytes on disk
};

// What the page hands to every row of one frame.
struct ListContext {
    std::span<ReleaseRecord const> releases;
    // The versions page's state (the notice under a version's row).
    home_state::VersionsPage const& page;
    Launcher const& launcher;
    ui::WeakEntity<Launcher> handle;  // for the Install click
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
std::optional<ui::Element> installed_group(home_state::VersionsPage const& page, Launcher const& launcher,
                                           ui::WeakEntity<Launcher> const& handle, std::string_view title, std::function<bool(std::string const&)> const& keep,
                                           std::optional<std::string> const& message, SizeOf const& size_of);
// One installed build's row: its name, what it was built from, its size, "In use",
// and its actions (or "Removing…").
ui::Element version_row(home_state::VersionsPage const& page, Launcher const& launcher,
                        ui::WeakEntity<Launcher> const& handle, std::string const& tag, SizeOf const& size_of);
// "Use" (when it would change the selected instance) and the two-step "Remove".
ui::Element version_actions(home_state::VersionsPage const& page, Launcher const& launcher,
                            ui::WeakEntity<Launcher> const& handle, std::string const& tag);

// The date, the download size and the size on disk that are known, joined by "  ·  ".
std::string meta_line(ReleaseRecord const& entry, SizeTable const& sizes);
// The name after its first ": ", or the whole name.
std::string_view title_of(std::string_view name);
// The progress as a whole percentage, halves to the even one: 0.427 gives "43%".
std::string percent_text(float progress);

}  // namespace varneth::blocks_versions
