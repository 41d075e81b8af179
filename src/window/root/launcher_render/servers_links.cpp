// What the Servers page asks of the window, bound to the launcher through its weak
// handle: the text fields, what Enter in them does, the folder chooser, the play that
// prepares game files, the partner choice and the accounts' faces. Those a click calls
// run outside every update, so each may update the launcher; those the views call while
// they draw only read it.
#include <filesystem>
#include <string>
#include <vector>

#include "services/i18n/i18n.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/kit/line_edit/line_edit.hpp"
#include "window/servers/servers_page/servers_page.hpp"

namespace varneth::launcher_render {

namespace {

// The chosen folder joins the list; a dismissed chooser leaves the page as it was, and
// one that could not be shown says so in its toast.
void add_chosen_folder(Launcher& launcher, Result<std::vector<std::filesystem::path>> answer) {
    if (!answer || answer->empty()) return;
    launcher.servers.update([&](servers_page::ServersPage& page) {
        servers_page::begin_add_server_folder(page, answer->back(), launcher.shared.selected_version, launcher.servers_sender());
    });
}

}  // namespace

servers_view::ServersLinks servers_links(Launcher const& launcher) {
    auto handle = launcher.self;
    auto act = [handle](void (*step)(Launcher&)) {
        return [handle, step] { best_effort(handle.update([&](Launcher& l) { step(l); })); };
    };
    auto page = launcher.page_context();
    servers_view::ServersWindow window{
        // The page's Send and add buttons do what Enter in their field does.
        .submit_field = page.submit_field,
        .leave_server_fields = act([](Launcher& l) {
            l.text_fields.update([&](line_edit::TextFields& fields) {
                l.servers.update([&](servers_page::ServersPage& servers) { servers_page::leave_server_fields(servers, fields); });
            });
        }),
        .add_server_folder = act([](Launcher& l) {
            launcher::choose_paths(l, ui::PathChoice{std::string(i18n::tr("Add")), true, false}, add_chosen_folder);
        }),
        .prepare_game_files = act([](Launcher& l) {
            l.switch_page(launcher::Page::Home);
            if (l.shared.selected_version && !l.playing.busy()) l.spawn_play_worker(*l.shared.selected_version, std::nullopt);
        }),
        .hide_partner = act([](Launcher& l) {
            l.shared.settings.partner_hidden = true;
            l.commit_settings();
        }),
        .selected_version = [handle]() -> std::optional<std::string> {
            auto held = handle.upgrade();
            return held ? held->read().shared.selected_version : std::nullopt;
        },
        .account_face = [handle](std::optional<std::string> const& uuid, float size) -> std::shared_ptr<ui::ImageData const> {
            auto held = handle.upgrade();
            if (!held) return nullptr;
            return launcher::account_face(held->read().caches.profile_heads, uuid, size, held->read().shared.window_scale);
        },
    };
    return {launcher.servers.downgrade(), launcher.text_fields.downgrade(), std::move(page), launcher.servers_sender(),
            std::move(window)};
}

}  // namespace varneth::launcher_render
