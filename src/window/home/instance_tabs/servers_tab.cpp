// The saved servers tab: the instance's `servers.dat` as rows that join a server
// through Play (or ask for a sign-in first), with the glass rows' player counts, the
// form that adds one and the removal that asks first.
#include <algorithm>

#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/home/home.hpp"
#include "window/home/instance_tabs/tab_look.hpp"
#include "window/root/launcher/accounts.hpp"

namespace varneth::instance_tabs::detail {

namespace {

// What the rows of the list share, worked out once a frame.
struct ServerRowRules {
    // The game can be started to join a server now.
    bool can_join = false;
    // Join asks for a game sign-in instead.
    bool needs_sign_in = false;
    // Every row keeps a picture slot.
    bool show_pictures = false;
};

// Blocks: the server's picture at 44 px inside a 48 px box with a 2 px border, else the
// server icon. The frame is the blocks row's own: the glass row's tile has none.
Element blocks_server_picture(TabLook const& look, picture_store::Picture picture) {
    auto box = div().flex_shrink_0().w(48).h(48).border(2).border_color(look.palette.edge().rgba()).bg(look.palette.well.rgba())
                   .flex_row().items_center().justify_center();
    if (picture) return std::move(box).child(ui::img(std::move(picture)).w(44).h(44).object_fit(ui::ObjectFit::Cover));
    return std::move(box).child(blocks::icon("server", 22, look.palette.caption_ink().rgba()));
}

// A saved server's row: its picture, its name over its address (the glass row adds the
// server's answer after a status dot), Join, and the removal that asks first. Controls
// are named by the row's place in the list.
Element server_row(TabLook const& look, std::size_t i, tab_state::SavedServer const& server, ServerRowRules const& rules) {
    auto const& state = look.tabs.saved_servers;
    auto n = "-" + std::to_string(i);
    // The glass row's controls carry the row's own id before their action.
    auto row_id = "server-" + std::to_string(i);
    auto control = [&](std::string_view action) {
        return look.glass ? row_id + "-" + std::string(action) : "server-" + std::string(action) + n;
    };
    bool confirming = state.loaded && state.confirm_remove == i;
    auto actions = actions_row();
    auto remove = [i, server](TabsState& tabs) { remove_saved_server(tabs, i, server); };
    // The blocks row asks in words in place of its actions; the glass row's delete icon
    // becomes "Click again to remove" and removes on that second press.
    if (confirming && !look.glass) {
        actions = std::move(actions)
                      .child(look.caption(tr("Remove it from the list?")))
                      .child(look.button("server-keep" + n, "Keep", false, false, [](TabsState& tabs) { tabs.saved_servers.confirm_remove.reset(); }))
                      .child(look.button("server-remove" + n, "Remove", true, false, remove));
    } else {
        auto ask = [i, server, glass = look.glass](TabsState& tabs) {
            if (glass && tabs.saved_servers.confirm_remove == i) return remove_saved_server(tabs, i, server);
            tabs.saved_servers.confirm_remove = i;
        };
        auto ping = state.pings.find(server.address);
        bool offline = ping != state.pings.end() && !ping->second;
        Element join = look.button(control("join"), "Join", true);
        // A copy built without a Microsoft client id can't sign in: Join says so rather
        // than open a sign-in that can only fail.
        if (look.glass && rules.needs_sign_in && !offline && !launcher::can_sign_in()) {
            join = std::move(join).opacity(0.4f).cursor(ui::Cursor::Arrow).tooltip(glass_ui::Tip{tr(launcher::k_no_sign_in)});
        } else if (look.glass && rules.needs_sign_in && !offline) {
            join = std::move(join).tooltip(glass_ui::Tip{tr("Sign in to join")})
                       .on_click(tabs_click(look.link, look.tabs_window.sign_in));
        } else if (rules.can_join && !offline) {
            join = std::move(join).on_click(tabs_click(look.link, [join = look.tabs_window.join, address = server.address] { join("--server", address); }));
        } else {
            // Dimmed, Join takes no press at all, so it can never start a game it says can't start.
            join = std::move(join).opacity(0.4f).cursor(ui::Cursor::Arrow).tooltip(glass_ui::Tip{
                tr(offline ? "This server doesn't answer right now" : "Wait for the game to finish starting or installing")});
        }
        actions = std::move(actions).child(std::move(join));
        if (!look.glass) {
            actions = std::move(actions).child(look.button("server-delete" + n, "Remove", false, !state.loaded, ask));
        } else if (confirming) {
            actions = std::move(actions).child(confirm_pill(control("remove"), "Click again to remove").on_click(tabs_click(look.link, ask)));
        } else if (state.loaded && look.tabs.hovered_row != row_id) {
            // The icon's place is kept, so Join stays under the pointer as it shows.
            actions = std::move(actions).child(div().w(36).h(36).flex_shrink_0());
        } else if (state.loaded) {
            // The delete icon shows while the pointer is on the row.
            actions = std::move(actions).child(
                glass_ui::icon_button(control("delete"), "delete-02", false, look.palette, 36, 17, 10)
                    .tooltip(glass_ui::Tip{tr("Remove this server")})
                    .on_click(tabs_click(look.link, ask)));
        }
    }
    // The glass row tells the server's answer beside its address, after a status dot.
    std::string meta = server.address;
    std::optional<Element> dot;
    if (look.glass) {
        auto ping = state.pings.find(server.address);
        bool online = ping != state.pings.end() && ping->second;
        if (online) {
            meta += " \u00B7 " + i18n::tr_with("{online} of {max}", {{"online", std::to_string(ping->second->online)},
                                                                     {"max", std::to_string(ping->second->max)}});
        } else if (ping != state.pings.end()) {
            meta += " \u00B7 " + std::string(tr("Offline"));
        }
        dot = glass_ui::status_dot(online ? glass_ui::StatusKind::Success : glass_ui::StatusKind::Idle, 0)
                  .id("server-status-" + std::to_string(i));
    }
    picture_store::Picture picture;
    float tile = look.palette.metrics().server_icon_size;
    if (server.icon) picture = bytes_picture(look.tabs, look.asks, server.icon_key, *server.icon, device_side(look, tile));
    auto row = list_row(look, row_id, confirming);
    if (rules.show_pictures) {
        auto icon = look.glass ? picture_tile(look, std::move(picture), tile, "globe-02") : blocks_server_picture(look, std::move(picture));
        row = std::move(row).child(std::move(icon).id("server-icon-" + std::to_string(i)));
    }
    if (dot) row = std::move(row).child(std::move(*dot));
    return std::move(row)
        .child(row_texts(look, server.name, std::move(meta)).id("server-texts-" + std::to_string(i)))
        .child(std::move(actions));
}

// A step of the add-server form, over the tab's saved servers and the window's text
// fields, which hold the form's name and address.
template <class F>
auto server_form_step(TabsLink const& link, F step) {
    return [link, step] {
        best_effort(link.tabs.update([&](TabsState& tabs) {
            best_effort(link.page.text_fields.update([&](line_edit::TextFields& fields) { (void)step(tabs.saved_servers, fields); }));
        }));
    };
}

}  // namespace

// "Add server" stands in the tab's toolbar in both looks, where every tab keeps its
// buttons, rather than beside the glass count or under its empty line.
Element servers_toolbar(TabLook const& look) {
    return look.header_button("server-add", std::string("plus-sign"), "Add server", false,
                              server_form_step(look.link, toggle_add_server_form));
}

Element servers_content(TabLook const& look, ServerFields fields) {
    auto const& state = look.tabs.saved_servers;
    auto column = div().id("servers").flex_col().gap(8).w_full();
    auto const* entry = home::selected_entry(look.shared);
    bool empty = state.servers.empty() && !state.adding;
    // The glass header counts the servers, above the last failure and the form.
    if (look.glass && !empty && (state.seen || !state.servers.empty())) {
        auto count = state.servers.size();
        std::string name = entry ? entry->name : std::string();
        auto caption = count == 1 ? i18n::tr_with("1 server in {name}", {{"name", name}})
                                  : i18n::tr_with("{count} servers in {name}", {{"count", std::to_string(count)}, {"name", name}});
        column = std::move(column).child(look.caption(std::move(caption)).id("servers-count"));
    }
    if (state.notice) column = std::move(column).child(look.notice(tab_state::Notice::error(*state.notice)));
    if (state.adding) {
        auto form = div().id("server-form").flex_row().flex_wrap().items_center().gap(8).py(10).px(14)
                        .child(std::move(fields.name))
                        .child(std::move(fields.address))
                        .child(look.accept_button("server-save", "Add", 36, server_form_step(look.link, save_server_entry)));
        column = std::move(column).child(blocks::framed(look.palette, std::move(form), 0));
    }
    if (empty && state.seen) {
        column = std::move(column).child(look.empty(tr(look.glass ? "No servers saved in this instance."
                                                                  : "No servers yet: add one here or in the game's Multiplayer screen.")));
    }
    ServerRowRules rules;
    rules.can_join = entry && entry->java ? !look.playing.running_game() && !look.playing.launching() : can_play_now(look.shared, look.playing);
    // Without a game sign-in the game can't join a server: Join asks for one instead,
    // unless Play starts the developer game, which plays offline.
    rules.needs_sign_in = !look.shared.signed_in && !(look.glass && home::resolve_play_target(look.shared));
    // The glass rows keep a picture slot only when one server has a picture, so the
    // names line up.
    rules.show_pictures = look.palette.metrics().every_row_pictured || std::any_of(state.servers.begin(), state.servers.end(),
                                                     [](tab_state::SavedServer const& server) { return server.icon.has_value(); });
    for (std::size_t i = 0; i < state.servers.size(); ++i) column = std::move(column).child(server_row(look, i, state.servers[i], rules));
    return column;
}

}  // namespace varneth::instance_tabs::detail
