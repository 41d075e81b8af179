#include <algorithm>
#include <filesystem>

#include "cosmetic_items/game_side.hpp"
#include "game/instances/store.hpp"
#include "game/releases/launcher_links.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/i18n/i18n.hpp"
#include "window/frame/chrome_text.hpp"
#include "window/frame/frame.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/home/home.hpp"
#include "window/home/version_lines.hpp"
#include "window/launcher/text_fields.hpp"
#include "window/instances_page/instances_page.hpp"
#include "window/widgets/version_tag.hpp"

namespace varneth::frame {

using detail::tr;

namespace {

std::string_view loader_name(instances::LoaderKind kind) {
    switch (kind) {
        case instances::LoaderKind::Fabric: return "Fabric";
        case instances::LoaderKind::Quilt: return "Quilt";
        case instances::LoaderKind::Forge: return "Forge";
        case instances::LoaderKind::Neoforge: return "NeoForge";
    }
    return "Fabric";
}

bool is_game_row(Instance const& entry) {
    return entry.kind == instances::InstanceKind::Main || entry.kind == instances::InstanceKind::Folder;
}

}  // namespace

RowStatus row_status(Launcher const& launcher, Instance const& entry, bool play_state) {
    if (play_state) {
        if (launcher.playing.running_game() && launcher.playing.watched().instance == entry.id) return {0, 0, tr("Running")};
        if (launcher.playing.starting_instance == entry.id) {
            return {1, 0, launcher.playing.play_status_line ? *launcher.playing.play_status_line : tr("Starting")};
        }
    }
    if (entry.kind == instances::InstanceKind::Pack) return {4, 0, tr("From Varneth's registry")};
    if (entry.kind == instances::InstanceKind::Port) {
        // A listed port says what it holds; one not listed (yet) is just a modpack.
        auto name = std::string_view(entry.id).substr(entry.id.starts_with("port:") ? 5 : 0);
        if (auto const* port = mods_state::listed_port(launcher.mods.read(), name); port && !port->files_line.empty()) {
            return {0, 0, port->files_line};
        }
        return {0, 0, tr("Modpack")};
    }
    if (entry.java) {
        std::string line = "Java " + entry.java->minecraft;
        if (auto const& loader = entry.java->loader) {
            line += " · " + std::string(loader_name(loader->kind)) + " " + loader->version;
        }
        return {0, 0, line};
    }
    auto version = home::version_for_instance(launcher.shared, entry);
    if (!version) {
        if (entry.version) return {2, 0, i18n::tr_with("{version} is not installed", {{"version", *entry.version}})};
        return {4, 0, tr("No version installed")};
    }
    if (play_state && !entry.version && launcher.shared.available_release) {
        return {3, launcher.shared.palette.accent_set.soft & 0xFFFFFFu, tr("Update available")};
    }
    bool prepared = versions::refresh_prepared_status(*version);
    // The blocks side bar names a developer build and whether it is ready to play.
    if (!play_state) {
        if (auto developer = home::developer_build_status(*version, prepared)) return {prepared ? 0u : 2u, 0, *developer};
    }
    if (!prepared) return {2, 0, tr("Needs preparing")};
    if (auto base = widgets::native_build_base_version(*version)) {
        return {0, 0, i18n::tr_with("Native build · {version}", {{"version", widgets::native_base_label(*base)}})};
    }
    if (entry.version) return {0, 0, tr("Ready") + " · " + *version};
    return {0, 0, tr("Ready")};
}

bool server_is_running(servers_page::ServersPage const& servers, std::string const& folder) {
    auto found = servers.server_statuses.find(folder);
    return found != servers.server_statuses.end() && found->second.phase == "running";
}

std::vector<hosted_servers::ServerEntry> listed_servers(Launcher const& launcher) {
    if (!launcher.servers.read().servers_loaded) return launcher.chrome.read().known_servers;
    return launcher.servers.read().hosted_servers;
}

void refresh_side_lists(Launcher& launcher) {
    if (launcher.caches.side_lists_loaded_at) return;
    launcher.shared.instances = instances::all_instances();
    launcher::forget_instance_pictures(launcher);
    // Ported packs come and go with the instances (a port is started, finished or
    // removed from a row): the ports are listed again with every reload, and the first
    // reload also looks for other launchers' instances to import.
    launcher.mods.update([&](mods_state::ModsPageState& m) { m.ports_listed = false; });
    launcher::refresh_pack_lists(launcher);
    launcher.caches.side_lists_loaded_at = launcher.now();
}

void prepare_frame(Launcher& launcher, ui::Window& window) {
    refresh_side_lists(launcher);
    if (!launcher.shared.links) launcher.shared.links = releases::launcher_links();
    bool glass = launcher.shared.palette.glass;
    auto const& entries = launcher.shared.instances;
    launcher.chrome.update([&](ChromeState& chrome) {
        if (!glass) {
            follow_list_shape(chrome.side_bar_rows, chrome.side_bar_shape, side_bar_shape(entries));
            return;
        }
        // A row menu holds the rail open; one whose instance is gone closes after that.
        float p = rail_expansion(chrome.rail, window, chrome.row_menu.has_value());
        follow_list_shape(chrome.side_list_rows, chrome.side_list_shape, side_list_shape(entries, p > 0.5f));
        if (chrome.row_menu && !home::find_instance_entry(entries, chrome.row_menu->id)) chrome.row_menu.reset();
    });
}

void select_instance(Launcher& launcher, Instance const& entry) {
    launcher::remember_selected_instance(launcher, entry);
    launcher::refresh_selected_version(launcher);
}

void on_instance_row(Launcher& launcher, Instance const& entry) {
    if (is_game_row(entry)) {
        select_instance(launcher, entry);
        launcher.switch_page(launcher::Home);
    } else if (entry.kind == instances::InstanceKind::Port) {
        // Ports and registry packs are worked on from the mods page's modpacks view.
        launcher::show_mods_for(launcher, entry.id.substr(entry.id.starts_with("port:") ? 5 : 0));
    } else {
        launcher::show_mods_for(launcher, std::nullopt);
    }
}

void open_server_row(Launcher& launcher, std::string const& folder) {
    if (launcher.servers.read().selected_server != folder) launcher::leave_server_fields(launcher);
    launcher.text_fields.update([&](line_edit::TextFields& text_fields) {
        launcher.servers.update([&](servers_page::ServersPage& page) {
            servers_page::change_selection(page, text_fields, folder, launcher.servers_sender());
        });
    });
    launcher.switch_page(launcher::Servers);
}

void request_instance_form(Launcher& launcher, FormRequest request, std::optional<std::string> const& id) {
    if (request == FormRequest::New) {
        instances_page::open_instance_form(instances_page::instances_parts(launcher), std::nullopt);
        return;
    }
    // The list is looked at again first: the row may stand for an instance another
    // program deleted.
    launcher::check_records(launcher);
    auto const wanted = id.value_or(launcher.shared.settings.instance.value_or(std::string(instances::k_main_id)));
    auto found = std::find_if(launcher.shared.instances.begin(), launcher.shared.instances.end(),
                              [&](Instance const& entry) { return entry.id == wanted; });
    if (found == launcher.shared.instances.end()) {
        glass_toast::show(tr("That instance is gone: it was removed outside this window."), launcher.now());
        return;
    }
    if (request == FormRequest::Duplicate) {
        // The copy is made from the selected instance, so the row's instance becomes it,
        // and Home shows it under the form.
        auto const entry = *found;
        select_instance(launcher, entry);
        launcher.switch_page(launcher::Home);
        instances_page::open_copy_form(instances_page::instances_parts(launcher));
        return;
    }
    auto const entry = *found;
    if (request == FormRequest::Edit) {
        // A game row's form edits the instance Home then shows; the page stays.
        if (is_game_row(entry)) select_instance(launcher, entry);
        launcher.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = 0; });
    } else {
        // Export… and Launch… open on their own sections, of the selected instance on
        // Home: the export page works on the instance Home shows.
        select_instance(launcher, entry);
        launcher.switch_page(launcher::Home);
        launcher.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = request == FormRequest::Export ? 4 : 2; });
    }
    instances_page::open_instance_form(instances_page::instances_parts(launcher), entry);
}

std::vector<PageTab> page_tabs() {
    // The wardrobe's tab shows only while cosmetics are turned on.
    if (cosmetic_items::cosmetics_enabled()) {
        return {{i18n::tr_key("Home"), launcher::Home},
                {i18n::tr_key("Mods"), launcher::Mods},
                {i18n::tr_key("Servers"), launcher::Servers},
                {i18n::tr_key("Wardrobe"), launcher::Wardrobe},
                {i18n::tr_key("Versions"), launcher::Versions}};
    }
    return {{i18n::tr_key("Home"), launcher::Home}, {i18n::tr_key("Mods"), launcher::Mods}, {i18n::tr_key("Servers"), launcher::Servers}, {i18n::tr_key("Versions"), launcher::Versions}};
}

std::vector<std::optional<std::string>> blocks_group_headings(std::vector<Instance> const& entries) {
    std::vector<std::optional<std::string>> headings;
    std::optional<std::string> last;
    for (auto const& entry : entries) {
        if (!entry.group) {
            last.reset();
            headings.emplace_back();
        } else if (entry.group != last) {
            last = entry.group;
            headings.emplace_back(*entry.group);
        } else {
            headings.emplace_back();
        }
    }
    return headings;
}

}  // namespace varneth::frame
