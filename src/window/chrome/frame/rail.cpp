#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/env.hpp"
#include "game/releases/launcher_links.hpp"
#include "servers/hosting/server_list.hpp"
#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "game/self_update/update_check.hpp"
#include "window/chrome/frame/chrome_text.hpp"
#include "window/chrome/frame/frame.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/chrome_hover.hpp"

namespace varneth::frame {

using detail::tr;

using ui::div;
using ui::Element;

namespace {

constexpr float k_more_pill_height = 24;
// The rail's measures, shared by its drawing and its count of the room left for rows.
constexpr float k_rail_padding = 12;
constexpr float k_rail_gap = 10;
constexpr float k_entry_height = 42;
constexpr float k_bottom_top = 4;
constexpr float k_bottom_gap = 2;
constexpr float k_divider_margin = 4;
constexpr float k_discord_margin = 4;
constexpr float k_version_height = 20;
constexpr float k_row_gap = 4;
constexpr float k_partner_margin = 6;
// The compact partner card with its margin, until it has been laid out once.
constexpr float k_compact_partner_estimate = 186;

// One entry of the rail's bottom group: icon and label, the label faded with the rail.
Element rail_link(std::string const& id, std::string const& icon, std::string const& label, bool selected, bool open,
                  float label_alpha, palette::Palette const& palette) {
    auto entry = div().id(id).relative().flex_row().flex_grow_0().flex_shrink_0().items_center().gap(12).w_full().h(k_entry_height)
                     .px(17.5f).rounded(12).border(1).cursor_pointer().tab_index(0)
                     .border_color(selected ? glass_ui::ink(0.3f) : ui::Rgba{})
                     .bg(selected ? glass_ui::ink(0.12f) : ui::Rgba{})
                     .hover([](ui::Style& s) { s.background = glass_ui::ink(0.06f); })
                     .child(ui::icon("icons/glass/" + icon + ".svg").w(19).h(19).flex_shrink_0().text_color(glass_ui::ink(0.75f)))
                     .child(glass_ui::text(label, 14, ui::FontWeight::Medium, 0.8f).opacity(label_alpha).min_w(0)
                                .overflow_hidden().whitespace_nowrap());
    if (!open) entry = std::move(entry).tooltip(glass_ui::Tip{label});
    return glass_ui::focus_ring(std::move(entry), palette);
}

// The Discord entry in Discord's own colours: its blurple icon, and a solid blurple
// row with white icon and label under the pointer.
Element discord_entry(std::string const& label, bool open, float label_alpha, palette::Palette const& palette) {
    auto white = ui::Rgba::hex(0xFFFFFF, 1);
    auto entry = div().id("discord").group("discord").relative().flex_row().flex_grow_0().flex_shrink_0().items_center().gap(12)
                     .w_full().h(k_entry_height).mb(k_discord_margin).px(17.5f).rounded(12).cursor_pointer().tab_index(0)
                     .hover([](ui::Style& s) { s.background = ui::Rgba::hex(0x4752C4, 1); })
                     .child(ui::icon("icons/glass/discord.svg").id("discord-icon").w(19).h(19).flex_shrink_0()
                                .text_color(ui::Rgba::hex(0x5865F2, 1))
                                .group_hover("discord", [white](ui::Style& s) { s.text.color = white; }))
                     .child(glass_ui::text(label, 14, ui::FontWeight::Semibold, 0.8f).id("discord-label").opacity(label_alpha)
                                .min_w(0).overflow_hidden().whitespace_nowrap()
                                .group_hover("discord", [white](ui::Style& s) { s.text.color = white; }));
    if (!open) entry = std::move(entry).tooltip(glass_ui::Tip{label});
    return glass_ui::focus_ring(std::move(entry), palette);
}

Element server_row(ChromeReads const& reads, hosted_servers::ServerEntry const& server, bool open, float label_alpha,
                   ChromeLink const& link) {
    auto folder = server.dir.string();
    bool selected = reads.nav.page == launcher::Page::Servers && reads.servers.selected_server &&
                    hosting::same_folder(*reads.servers.selected_server, server.dir);
    bool running = server_is_running(reads.servers, folder);
    auto status = running ? glass_ui::ItemStatus{0, 0, tr("Running")} : glass_ui::ItemStatus{4, 0, tr("Stopped")};
    auto item = glass_ui::rail_item("side-server-" + folder, selected, reads.shared().palette, 8)
                    .child(div().relative().flex().flex_grow_0().flex_shrink_0().items_center().justify_center().w(38).h(38)
                               .rounded(10).bg(glass_ui::ink(0.08f))
                               .child(ui::icon("icons/glass/computer-terminal-01.svg").w(18).h(18).text_color(glass_ui::ink(0.8f))))
                    .child(div().flex_1().min_w(0).overflow_hidden().opacity(label_alpha)
                               .child(glass_ui::name_with_status(server.name, status)));
    if (!open) item = std::move(item).tooltip(glass_ui::Tip{server.name});
    return std::move(item).on_click([open_row = link.window.open_server_row, folder](ui::ClickEvent const&, ui::EventContext& c) {
        open_row(folder);
        c.window().refresh();
    });
}

// The link entries of the bottom group: Discord, then the four others, folded behind
// "More links" when the rail's rows would leave them no room.
std::vector<Element> link_entries(ChromeState const& chrome, shared_state::Shared const& shared, ChromeHandle const& state,
                                  bool open, float label_alpha, bool overflows) {
    auto links = web_links(shared);
    std::vector<Element> out;
    auto first = links.begin();
    if (first != links.end() && first->id == "discord") {
        out.push_back(discord_entry(tr(first->label), open, label_alpha, shared.palette).on_click(open_web_link(first->url)));
        ++first;
    }
    if (first == links.end()) return out;
    if (overflows) {
        bool expanded = chrome.rail_links_open;
        out.push_back(rail_link("rail-links", expanded ? "chevron-down" : "more-horizontal", tr(expanded ? "Fewer links" : "More links"),
                                false, open, label_alpha, shared.palette)
                          .on_click([state](ui::ClickEvent const&, ui::EventContext& c) {
                              best_effort(state.update([](ChromeState& s) { s.rail_links_open = !s.rail_links_open; }));
                              c.window().refresh();
                          }));
        if (!expanded) return out;
    }
    for (auto it = first; it != links.end(); ++it) {
        out.push_back(rail_link(std::string(it->id), std::string(it->icon), tr(it->label), false, open, label_alpha, shared.palette).on_click(open_web_link(it->url)));
    }
    return out;
}

}  // namespace

bool drawable_link(std::string_view url) { return url.starts_with("https://") && url.size() > 8; }

std::vector<WebLink> web_links(shared_state::Shared const& shared) {
    auto const links = shared.links ? *shared.links : releases::launcher_links();
    std::vector<WebLink> out;
    for (auto const& link : {WebLink{"discord", i18n::tr_key("Join the Discord"), "discord", "message", links.discord},
                             WebLink{"sponsor", i18n::tr_key("Sponsor"), "favourite", "heart", links.sponsor},
                             WebLink{"roadmap", i18n::tr_key("Roadmap"), "map", "map", links.roadmap},
                             WebLink{"docs", i18n::tr_key("Documentation"), "book", "book-open", links.docs},
                             WebLink{"website", i18n::tr_key("Website"), "globe-02", "globe", links.website}}) {
        if (drawable_link(link.url)) out.push_back(link);
    }
    return out;
}

std::function<void(ui::ClickEvent const&, ui::EventContext&)> open_web_link(std::string url) {
    return [url](ui::ClickEvent const&, ui::EventContext& c) {
        if (auto opened = desktop::open_link(url); !opened) glass_toast::show(glass_toast::opening_failure_text(opened.error()), c.window().now());
    };
}

bool rail_open_setting() {
    static bool const open = base::env_raw("VARNETH_LAUNCHER_RAIL_OPEN").has_value();
    return open;
}

float rail_expansion(RailExpansion& state, ui::Window& window, bool force_open) {
    auto now = window.now();
    float target = 1.0f;
    if (force_open || state.hovered) {
        if (!state.open) {
            state.open = true;
            state.from = state.value;
            state.started_at = now;
        }
    } else {
        bool setting = rail_open_setting();
        if (setting != state.open) {
            state.open = setting;
            state.from = state.value;
            state.started_at = now;
        }
        target = setting ? 1.0f : 0.0f;
    }
    if (!state.started_at || window.reduced_motion()) {
        state.started_at.reset();
        state.value = target;
        return target;
    }
    float t = std::max(std::chrono::duration<float>(now - *state.started_at).count(), 0.0f) /
              std::chrono::duration<float>(glass_ui::k_rail.duration).count();
    if (t >= 1) {
        state.started_at.reset();
        state.value = target;
        return target;
    }
    state.value = state.from + ui::bezier_easing(glass_ui::k_rail.curve)(t) * (target - state.from);
    window.refresh();
    return state.value;
}

float rail_furniture(std::size_t links, bool discord) {
    // The bottom group's children: the two hairlines (1 px and 4 px above and below),
    // Discord (with its 4 px under it), the links, Settings and the version line, 2 px
    // apart, under the group's 4 px at the top.
    std::size_t children = 4 + links + (discord ? 1 : 0);
    float bottom = k_bottom_top + 2 * (1 + 2 * k_divider_margin) + (discord ? k_entry_height + k_discord_margin : 0) +
                   k_entry_height * static_cast<float>(links) + k_entry_height + k_version_height +
                   k_bottom_gap * static_cast<float>(children - 1);
    // The rail's padding above and below, "Add instance" and the two gaps between the
    // rail's three parts.
    return 2 * k_rail_padding + k_entry_height + 2 * k_rail_gap + bottom;
}

// The measured row and the rail's laid-out room once known: 52 px a row and 420 px for the rest misjudge both.
RailRows rail_rows(ChromeState const& chrome, shared_state::Shared const& shared, std::size_t rows, float viewport_height) {
    // A drawn row's height, whichever row was measured: the rows are alike in height.
    float row = 52;
    if (auto const& bounds = *chrome.row_bounds; !bounds.empty()) row = bounds.begin()->second.size.height + k_row_gap;
    RailRows out{row * static_cast<float>(rows), viewport_height - 420};
    if (chrome.rail_height > 0) {
        auto links = web_links(shared);
        bool discord = !links.empty() && links.front().id == "discord";
        out.room = chrome.rail_height - rail_furniture(links.size() - (discord ? 1 : 0), discord);
    }
    return out;
}

bool estimate_overflows(RailRows const& rows) { return rows.height > rows.room; }

bool more_below(float largest_offset, float offset, RailRows const& rows) {
    if (largest_offset != 0) return largest_offset + offset > 2;
    return estimate_overflows(rows);
}

Element rail(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link, ui::Window& window) {
    // Stepped for this frame by `prepare_frame`.
    float p = chrome.rail.value;
    auto const& shared = reads.shared();
    auto state = link.chrome;
    bool open = p > 0.5f;
    float label_alpha = std::clamp((p - 0.35f) / 0.65f, 0.0f, 1.0f);
    auto const& palette = shared.palette;
    auto const& accent = palette.accent_set;

    auto add = div().id("add-instance").relative().flex_row().flex_grow_0().flex_shrink_0().items_center().gap(12).w_full()
                   .h(k_entry_height).px(17.5f).rounded(12).border(1).cursor_pointer().tab_index(0)
                   .bg(ui::Rgba::hex(accent.accent, 0.08f)).border_color(ui::Rgba::hex(accent.accent, 0.5f))
                   .child(ui::icon("icons/glass/plus-sign.svg").w(19).h(19).flex_shrink_0().text_color(ui::Rgba::hex(accent.soft, 1)))
                   .child(glass_ui::text(tr("Add instance"), 14, ui::FontWeight::Semibold, 1).opacity(label_alpha).min_w(0)
                              .overflow_hidden().whitespace_nowrap())
                   .on_click([form = link.window.request_form](ui::ClickEvent const&, ui::EventContext& c) {
                       form(FormRequest::New, std::nullopt);
                       c.window().refresh();
                   });
    add = widgets::hover_accent_fill(std::move(add), accent.accent);
    if (!open) add = std::move(add).tooltip(glass_ui::Tip{tr("Add instance")});
    add = glass_ui::focus_ring(std::move(add), palette);

    auto servers = listed_servers(chrome, reads.servers);
    auto list = div().id("side-list").flex_col().flex_1().basis(ui::pct(0)).min_h(0).overflow_y_scroll()
                    .track_scroll(chrome.side_list_scroll)
                    .children(side_list(chrome, reads, open, label_alpha, link, &window));
    if (!servers.empty()) {
        list = std::move(list).child(div().flex_row().h(22).items_end().px(8).pb(4)
                                         .child(glass_ui::text(tr("Servers"), 12, ui::FontWeight::Medium, 0.45f)
                                                    .opacity(label_alpha)));
    }
    auto server_column = div().flex_col().gap(2);
    for (auto const& server : servers) server_column = std::move(server_column).child(server_row(reads, server, open, label_alpha, link));
    list = std::move(list).child(std::move(server_column));

    auto largest = chrome.side_list_scroll.max_offset().y;
    auto offset = chrome.side_list_scroll.offset().y;
    auto rows = rail_rows(chrome, shared, servers.size() + shared.instances.size(), window.viewport().height);
    // Once laid out, a list that fits the whole room wants no pill: the pill's own height
    // would otherwise make the list overflow and hold the pill up, and a click on it
    // would show nothing new.
    auto shown_height = chrome.side_list_scroll.visible_size().height;
    auto room_height = chrome.side_list_room.size.height;
    bool fits_room = shown_height > 0 && room_height > 0 && largest + shown_height <= room_height + 2;
    bool below = !fits_room && more_below(largest, offset, rows);
    auto box = div().relative().flex_col().flex_1().basis(ui::pct(0)).min_h(0).child(std::move(list));
    auto middle = div().flex_col().flex_1().basis(ui::pct(0)).min_h(0).gap(6)
                      .on_layout([state](ui::Bounds bounds, ui::Window& w) {
                          bool changed = state.update([&](ChromeState& s) {
                              if (s.side_list_room == bounds) return false;
                              s.side_list_room = bounds;
                              return true;
                          }).value_or(false);
                          if (changed) w.refresh();
                      });
    if (below) {
        // Above the pill the list shows whole rows only: scrolled to its top, the foot
        // of the last row that fits is the list's foot, so no row stands cut in half
        // over the pill. The rows' places are the last frame's, less its scrolling.
        auto const& room = chrome.side_list_room;
        float fits = room.size.height - k_more_pill_height - 6, scrolled = chrome.side_list_scroll.offset().y;
        float foot = 0;
        for (auto const& [id, row] : *chrome.row_bounds) {
            float bottom = row.origin.y + row.size.height - scrolled - room.origin.y;
            if (bottom <= fits && bottom > foot) foot = bottom;
        }
        if (foot > 0) box = std::move(box).flex_grow_0().flex_shrink_0().basis(ui::px(foot)).h(foot);
        // The list fades into the rail over the rows it hides.
        box = std::move(box).child(div().id("rail-fade").pointer_transparent().absolute().left(0).right(0).bottom(0).h(28)
                                       .bg(ui::LinearGradient{180, {ui::ColorStop{ui::Rgba::hex(0, 0), 0}, ui::ColorStop{ui::Rgba::hex(0, 0.3f), 1}}}));
        auto pill = div().id("rail-more").flex_row().flex_grow_0().flex_shrink_0().items_center().justify_center().gap(4)
                        .h(k_more_pill_height).px(10).rounded(9999).border(1).border_color(glass_ui::ink(0.3f)).bg(glass_ui::ink(0.12f))
                        .cursor_pointer()
                        .child(ui::icon("icons/glass/arrow-down-01.svg").w(14).h(14).text_color(glass_ui::ink(0.8f)))
                        // To the end at the next layout: a long list builds only the rows
                        // near its view, so the end is known to the layout, not to the frame.
                        .on_click([scroll = chrome.side_list_scroll](ui::ClickEvent const&, ui::EventContext& c) mutable {
                            scroll.scroll_to_bottom();
                            c.window().refresh();
                        });
        if (open) {
            pill = std::move(pill).child(glass_ui::text(tr("More"), 12, ui::FontWeight::Medium, 0.8f).opacity(label_alpha));
        } else {
            pill = std::move(pill).tooltip(glass_ui::Tip{tr("More instances below")});
        }
        middle = std::move(middle).child(std::move(box)).child(div().flex_row().flex_grow_0().flex_shrink_0().justify_center().child(std::move(pill)));
    } else {
        middle = std::move(middle).child(std::move(box));
    }

    auto settings = rail_link("rail-settings", "sliders-horizontal", tr("Settings"), reads.nav.page == launcher::Page::Settings,
                              open, label_alpha, palette)
                        .child(div().absolute().top(9).left(27).w(7).h(7).rounded(9999)
                                   .bg(ui::Rgba::hex(accent.soft, 1)).opacity(!open && update_dot_shown(chrome, reads.own_update) ? 1.0f : 0.0f))
                        .on_click([go = link.window.switch_page](ui::ClickEvent const&, ui::EventContext& c) {
                            go(launcher::Page::Settings);
                            c.window().refresh();
                        });
    std::string version(self_update::launcher_version());
    auto version_line = div().id("launcher-version").flex_row().items_center().h(k_version_height)
                            .child(glass_ui::text(open ? i18n::tr_with("Launcher {version}", {{"version", version}}) : version,
                                                  11.5f, ui::FontWeight::Normal, 0.45f)
                                       .truncate());
    version_line = open ? std::move(version_line).px(12)
                        : std::move(version_line).justify_center().tooltip(
                              glass_ui::Tip{i18n::tr_with("Launcher {version}", {{"version", version}})});
    bool overflows = estimate_overflows(rows);
    // The bottom group sits between two hairlines: one over it, one over the version.
    auto divider = [](char const* id) {
        return div().id(id).flex_grow_0().flex_shrink_0().h(1).mx(10).my(k_divider_margin).bg(glass_ui::ink(0.1f));
    };
    auto bottom = div().flex_col().flex_grow_0().flex_shrink_0().gap(k_bottom_gap).pt(k_bottom_top).child(divider("rail-divider-top"));
    if (open) {
        if (auto notice = update_notice(chrome, reads, link)) bottom = std::move(bottom).child(std::move(*notice));
    }
    // The partner card only on the fully open rail, and only in the room the rows leave
    // it: a card that would push rows out of sight behind "More" is left out.
    float left = rows.room - rows.height;
    float card = chrome.rail_partner_height > 0 ? chrome.rail_partner_height : k_compact_partner_estimate;
    if (!overflows && p > 0.98f && left >= card) {
        if (auto slot = partner_slot(shared, link, 224, left)) {
            bool compact = partner_card_compact(left);
            bottom = std::move(bottom).child(std::move(*slot).mb(k_partner_margin).on_layout([state, compact](ui::Bounds bounds, ui::Window& w) {
                if (!compact) return;
                bool changed = state.update([&](ChromeState& s) {
                    float height = bounds.size.height + k_partner_margin + k_bottom_gap;
                    if (s.rail_partner_height == height) return false;
                    s.rail_partner_height = height;
                    return true;
                }).value_or(false);
                if (changed) w.refresh();
            }));
        }
    }
    bottom = std::move(bottom)
                      .children(link_entries(chrome, shared, state, open, label_alpha, overflows))
                      .child(std::move(settings)).child(divider("rail-divider-version")).child(std::move(version_line));

    auto panel = scenery::glass::panel(20).id("rail").flex_col().flex_grow_0().flex_shrink_0().gap(k_rail_gap).p(k_rail_padding)
                     .w(k_narrow_rail_width + 168 * p).overflow_hidden()
                     .on_layout([state](ui::Bounds bounds, ui::Window& w) {
                         bool changed = state.update([&](ChromeState& s) {
                             s.rail.bounds = bounds;
                             if (s.rail_height == bounds.size.height) return false;
                             s.rail_height = bounds.size.height;
                             return true;
                         }).value_or(false);
                         if (changed) w.refresh();
                     })
                     .on_hover([state](ui::HoverEvent const& e, ui::EventContext& c) {
                         best_effort(state.update([&](ChromeState& s) { s.rail.hovered = e.hovered; }));
                         c.window().refresh();
                     })
                     .child(std::move(add)).child(std::move(middle)).child(std::move(bottom));
    if (p > 0.02f) {
        panel = std::move(panel).shadow({{ui::Rgba::hex(0, 0.1f), {0, 10}, 15, -3}, {ui::Rgba::hex(0, 0.1f), {0, 4}, 6, -4}});
    }
    return panel;
}

}  // namespace varneth::frame
