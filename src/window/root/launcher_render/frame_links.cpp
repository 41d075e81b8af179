#include "window/root/launcher_render/frame_links.hpp"

#include <algorithm>
#include <utility>

#include "game/instances/store.hpp"
#include "game/releases/launcher_links.hpp"
#include "services/account/accounts.hpp"
#include "services/i18n/i18n.hpp"
#include "window/mods/build_log/build_log.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/kit/line_edit/line_edit.hpp"
#include "window/mods/mods_state/pack_jobs.hpp"
#include "window/servers/servers_page/servers_page.hpp"

namespace varneth::launcher_render {

using launcher::Launcher;

namespace {

// The mods page on its modpacks view, with the ported pack `pack` opened when one is
// named; a page already on that view only switches the pack, it starts no search.
void show_mods_for(Launcher& launcher, std::optional<std::string> const& pack) {
    launcher.switch_page(launcher::Page::Mods);
    auto context = launcher::mods_context(launcher);
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        if (pack) mods_state::open_ported_pack(m, *pack);
        mods_state::show_modpacks(m, context);
    });
}

// `act` on the launcher through its handle; nothing once the window has gone.
template <class F>
void on_chrome_root(LauncherHandle const& handle, F act) {
    best_effort(handle.update([&](Launcher& l) { act(l); }));
}

}  // namespace

frame::ChromeReads chrome_reads(Launcher const& launcher) {
    return {.view = launcher.view_reads(),
            .nav = launcher.nav,
            .playing = launcher.playing,
            .servers = launcher.servers.read(),
            .own_update = launcher.own_update.launcher_update,
            .working_on_port = launcher.nav.page == launcher::Page::Mods && mods_state::pack_opened(launcher.mods.read()),
            .server_decorations = launcher.context.ops && launcher.context.ops->server_decorations()};
}

frame::ChromeLink chrome_link(Launcher const& launcher) {
    frame::ChromeLink link{.chrome = launcher.chrome.downgrade(), .palette = launcher.command_palette.downgrade(),
                           .page = launcher.page_context(), .window = {}};
    auto& window = link.window;
    auto handle = launcher.self;
    window.switch_page = [handle](launcher::Page page) { on_chrome_root(handle, [&](Launcher& l) { l.switch_page(page); }); };
    window.open_instance_row = [handle](instances::Instance const& entry) {
        on_chrome_root(handle, [&](Launcher& l) { open_instance_row(l, entry); });
    };
    window.open_server_row = [handle](std::string const& folder) { on_chrome_root(handle, [&](Launcher& l) { open_server_row(l, folder); }); };
    window.request_form = [handle](frame::FormRequest request, std::optional<std::string> const& id) {
        on_chrome_root(handle, [&](Launcher& l) { request_instance_form(l, request, id); });
    };
    window.choose_edition = [handle](bool java) { on_chrome_root(handle, [&](Launcher& l) { choose_edition(l, java); }); };
    window.delete_instance = [handle](std::string const& id) { on_chrome_root(handle, [&](Launcher& l) { delete_instance(l, id); }); };
    window.toggle_desktop_shortcut = [handle](std::string const& id, std::string const& name) {
        on_chrome_root(handle, [&](Launcher& l) { instances_page::toggle_desktop_shortcut(l.caches, l.now(), id, name); });
    };
    window.finish_launcher_update = [handle] { on_chrome_root(handle, [](Launcher& l) { l.finish_launcher_update(); }); };
    window.open_build_log = [handle] { on_chrome_root(handle, [](Launcher& l) { build_log::open_viewer(l.build_log); }); };
    window.hide_partner = [handle] {
        on_chrome_root(handle, [](Launcher& l) {
            l.shared.settings.partner_hidden = true;
            l.commit_settings();
        });
    };
    window.toggle_account_menu = [handle](std::optional<ui::Point> pointer) {
        on_chrome_root(handle, [&](Launcher& l) { toggle_account_menu(l, pointer); });
    };
    window.select_account = [handle](std::string const& uuid) {
        on_chrome_root(handle, [&](Launcher& l) {
            l.nav.open_menu.reset();
            launcher::select_account(l.account_parts(), uuid);
        });
    };
    window.manage_accounts = [handle] {
        on_chrome_root(handle, [](Launcher& l) {
            l.nav.open_menu.reset();
            launcher::open_settings_at(l, launcher::k_accounts_section);
        });
    };
    window.sign_in = [handle] {
        on_chrome_root(handle, [](Launcher& l) {
            // Settings lists the account once it is signed in; the sign-in panel shows
            // over it meanwhile, so the code to enter is on screen wherever the click was.
            l.switch_page(launcher::Page::Settings);
            launcher::request_sign_in(l.account_parts());
        });
    };
    window.navigate = [handle](std::function<void(launcher::Navigation&)> const& change) {
        on_chrome_root(handle, [&](Launcher& l) { change(l.nav); });
    };
    return link;
}

void prepare_chrome(Launcher& launcher, ui::Window& window) {
    refresh_side_lists(launcher);
    if (!launcher.shared.links) launcher.shared.links = releases::launcher_links();
    frame::prepare_frame(launcher.chrome, launcher.shared, window);
}

void refresh_side_lists(Launcher& launcher) {
    if (launcher.caches.side_lists_loaded_at) return;
    launcher.shared.instances = instances::all_instances();
    launcher::forget_instance_pictures(launcher);
    // Ported packs come and go with the instances (a port is started, finished or
    // removed from a row): the ports are listed again with every reload, and the first
    // reload also looks for other launchers' instances to import.
    auto window = launcher::mods_context(launcher).window;
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        m.ports_listed = false;
        mods_state::refresh_pack_lists(m, window);
    });
    launcher.caches.side_lists_loaded_at = launcher.now();
}

void select_instance(Launcher& launcher, instances::Instance const& entry) {
    launcher::remember_selected_instance(launcher, entry);
    launcher::refresh_selected_version(launcher);
}

void open_instance_row(Launcher& launcher, instances::Instance const& entry) {
    if (frame::is_game_row(entry)) {
        select_instance(launcher, entry);
        launcher.switch_page(launcher::Page::Home);
    } else if (entry.kind == instances::InstanceKind::Port) {
        // Ports and registry packs are worked on from the mods page's modpacks view.
        show_mods_for(launcher, entry.id.substr(entry.id.starts_with("port:") ? 5 : 0));
    } else {
        show_mods_for(launcher, std::nullopt);
    }
}

void open_server_row(Launcher& launcher, std::string const& folder) {
    launcher.text_fields.update([&](line_edit::TextFields& text_fields) {
        launcher.servers.update([&](servers_page::ServersPage& page) {
            if (page.selected_server != folder) servers_page::leave_server_fields(page, text_fields);
            servers_page::change_selection(page, text_fields, folder, launcher.servers_sender());
        });
    });
    launcher.switch_page(launcher::Page::Servers);
}

void request_instance_form(Launcher& launcher, frame::FormRequest request, std::optional<std::string> const& id) {
    if (request == frame::FormRequest::New) {
        instances_page::open_instance_form(instances_parts(launcher), std::nullopt);
        return;
    }
    // The list is looked at again first: the row may stand for an instance another
    // program deleted.
    launcher::check_records(launcher);
    auto const wanted = id.value_or(launcher.shared.settings.instance.value_or(std::string(instances::k_main_id)));
    auto found = std::find_if(launcher.shared.instances.begin(), launcher.shared.instances.end(),
                              [&](instances::Instance const& entry) { return entry.id == wanted; });
    if (found == launcher.shared.instances.end()) {
        glass_toast::show(std::string(i18n::tr("That instance is gone: it was removed outside this window.")), launcher.now());
        return;
    }
    if (request == frame::FormRequest::Duplicate) {
        // The copy is made from the selected instance, so the row's instance becomes it,
        // and Home shows it under the form.
        auto const entry = *found;
        select_instance(launcher, entry);
        launcher.switch_page(launcher::Page::Home);
        instances_page::open_copy_form(instances_parts(launcher));
        return;
    }
    auto const entry = *found;
    if (request == frame::FormRequest::Edit) {
        // A game row's form edits the instance Home then shows; the page stays.
        if (frame::is_game_row(entry)) select_instance(launcher, entry);
        launcher.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = instances_page::k_general_section; });
    } else {
        // Export… and Launch… open on their own sections, of the selected instance on
        // Home: the export page works on the instance Home shows.
        select_instance(launcher, entry);
        launcher.switch_page(launcher::Page::Home);
        launcher.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = request == frame::FormRequest::Export ? 4 : 2; });
    }
    instances_page::open_instance_form(instances_parts(launcher), entry);
}

void choose_edition(Launcher& launcher, bool java) {
    if (auto const* best = frame::latest_of_edition(launcher.shared.instances, java)) {
        select_instance(launcher, *best);
    } else {
        // The new instance starts as one of the edition asked for.
        request_instance_form(launcher, frame::FormRequest::New);
        if (launcher.instance_form.read()) {
            instances_page::set_instance_kind(instances_parts(launcher),
                                              java ? instance_form::k_vanilla : instance_form::k_varneth);
        }
    }
    launcher.switch_page(launcher::Page::Home);
}

void delete_instance(Launcher& launcher, std::string const& id) {
    instances_page::trash_instance(instances_parts(launcher), launcher.playing, trash_window(launcher), id);
    refresh_side_lists(launcher);
}

void toggle_account_menu(Launcher& launcher, std::optional<ui::Point> pointer) {
    if (!frame::toggle_account_menu(launcher.nav, pointer)) return;
    launcher.shared.accounts = account::load_accounts();
    if (launcher.context.start_workers) launcher.refresh_profile_heads();
}

}  // namespace varneth::launcher_render
