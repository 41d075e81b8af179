// The mods page's pieces that both looks place: the toolbar's controls, the result
// rows, the results panel, the installed section, the job's progress and the page's
// messages. Internal to the mods page.
// Thread rule: the UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "window/mods/mods_page/mods_page.hpp"

namespace varneth::mods_page::detail {

// A click handler that runs `body` over the page's link and redraws; `Stop` keeps the
// click from the row around the control.
enum class Propagation : std::uint8_t { Pass, Stop };
std::function<void(ui::ClickEvent const&, ui::EventContext&)> act(Link const& link,
                                                                  std::function<void(ModsLink const&)> body,
                                                                  Propagation propagation = Propagation::Pass);

std::string tr(std::string_view text);
bool wide_window(ui::Window& window);
// What failed in the player's words: the offline sentence when `error` (a service's own
// account, for the details line) says there was no connection, else `sentence`.
std::string failure_sentence(std::string const& error, std::string_view sentence);

// The project's picture tile at `size` px: its icon from the image cache (size class
// 128) once there, else its title's first letter.
ui::Element project_icon(ModsReads const& reads, mod_browser::sources::SourceProject const& project, float size);

// A registry project's code-host stars ("github" and "star" icons, the short count), or
// none without a star count.
std::optional<ui::Element> star_badge(ModsReads const& reads, mod_browser::sources::SourceProject const& project);
// A registry project's rating (five stars, "4.3 (12)"), "No ratings yet" when the
// loaded table has no entry and there is no badge, then its star badge; none when
// neither shows.
std::optional<ui::Element> rating_line(ModsReads const& reads, mod_browser::sources::SourceProject const& project);

ui::Element mods_search_bar(ModsReads const& reads, Link const& link, ui::Window& window);
ui::Element sort_control(ModsReads const& reads, Link const& link);
ui::Element mods_filters(ModsReads const& reads, Link const& link);
// Present only with no target, Modrinth chosen and resource or data packs shown.
std::optional<ui::Element> show_everything_switch(ModsReads const& reads, Link const& link);
std::optional<ui::Element> mods_filter_panel(ModsReads const& reads, Link const& link);
std::optional<ui::Element> install_target_picker(ModsReads const& reads, Link const& link,
                                                 std::string const& instance);

// The error box, the empty-list message or the list of results with "More".
// `listed`: the indices of the results listed this frame.
ui::Element results_body(ModsReads const& reads, Link const& link, std::vector<std::size_t> const& listed);

// The running install's status and the last lines of its log, or none.
std::optional<ui::Element> install_progress_row(ModsReads const& reads);
// The page's last message, or none.
std::optional<ui::Element> page_message(ModsReads const& reads);
// The installed section of the target, or none while its list isn't read.
std::optional<ui::Element> installed_section(ModsReads const& reads, Link const& link,
                                             std::string const& instance, NativeParts const& native);
// The sources choice: Varneth's registry or Modrinth; absent with a target and for
// modpacks and mods, which have one source.
std::optional<ui::Element> mods_sources_button(ModsReads const& reads, Link const& link);
// The modpacks sub-page: importing (with pack porting, not in this build) and the
// packs installed from Varneth's registry, each an instance of its own.
ui::Element modpacks_page(ModsReads const& reads, Link const& link);

}  // namespace varneth::mods_page::detail
