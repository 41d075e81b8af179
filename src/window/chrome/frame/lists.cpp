#include <algorithm>

#include "cosmetic_items/game_side.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/frame/chrome_text.hpp"
#include "window/chrome/frame/frame.hpp"
#include "window/home/home/home.hpp"
#include "window/home/home/version_lines.hpp"
#include "window/kit/widgets/version_tag.hpp"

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

}  // namespace

bool is_game_row(Instance const& entry) {
    return entry.kind == instances::InstanceKind::Main || entry.kind == instances::InstanceKind::Folder;
}

RowStatus row_status(ChromeReads const& reads, Instance const& entry, bool play_state) {
    auto const& shared = reads.shared();
    auto const& playing = reads.playing;
    if (play_state) {
        if (playing.running_game() && playing.watched().instance == entry.id) return {0, 0, tr("Running")};
        if (playing.starting_instance() == entry.id) {
            return {1, 0, playing.play_status_line() ? *playing.play_status_line() : tr("Starting")};
        }
    }
    if (entry.kind == instances::InstanceKind::Pack) return {4, 0, tr("From Varneth's registry")};
    if (entry.kind == instances::InstanceKind::Port) {
        // A listed port says what it holds; one not listed (yet) is just a modpack.
        auto name = std::string_view(entry.id).substr(entry.id.starts_with("port:") ? 5 : 0);
        if (auto const* port = mods_state::listed_port(reads.view.mods, name); port && !port->files_line.empty()) {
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
    auto version = home::version_for_instance(shared, entry);
    if (!version) {
        if (entry.version) return {2, 0, i18n::tr_with("{version} is not installed", {{"version", *entry.version}})};
        return {4, 0, tr("No version installed")};
    }
    if (play_state && !entry.version && shared.available_release) {
        return {3, shared.palette.accent_set.soft & 0xFFFFFFu, tr("Update available")};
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

std::vector<hosted_servers::ServerEntry> listed_servers(ChromeState const& chrome, servers_page::ServersPage const& servers) {
    if (!servers.servers_loaded) return chrome.known_servers;
    return servers.hosted_servers;
}

void prepare_frame(ChromeEntity& chrome_entity, shared_state::Shared const& shared, ui::Window& window) {
    bool glass = shared.palette.glass;
    auto const& entries = shared.instances;
    chrome_entity.update([&](ChromeState& chrome) {
        if (!glass) {
            follow_list_shape(chrome.side_bar_rows, chrome.side_bar_shape, side_bar_shape(entries));
            return;
        }
        // The rail opens for the pointer over it or the keyboard's focus inside it, and
        // a row menu holds it open; one whose instance is gone closes after that. The
        // pointer can leave without the listener hearing of it (the window lost it, a
        // dialog closed over it), so the flag holds only while the pointer stands where
        // the rail is.
        if (chrome.rail.hovered && !chrome.rail.bounds.contains(window.pointer_position())) chrome.rail.hovered = false;
        bool held = chrome.row_menu.has_value() || window.focus_within("rail");
        float p = rail_expansion(chrome.rail, window, held);
        follow_list_shape(chrome.side_list_rows, chrome.side_list_shape, side_list_shape(entries, p > 0.5f));
        if (chrome.row_menu && !home::find_instance_entry(entries, chrome.row_menu->id)) chrome.row_menu.reset();
    });
}

std::vector<PageTab> page_tabs() {
    // The wardrobe's tab shows only while cosmetics are turned on.
    if (cosmetic_items::cosmetics_enabled()) {
        return {{i18n::tr_key("Home"), launcher::Page::Home},
                {i18n::tr_key("Mods"), launcher::Page::Mods},
                {i18n::tr_key("Servers"), launcher::Page::Servers},
                {i18n::tr_key("Wardrobe"), launcher::Page::Wardrobe},
                {i18n::tr_key("Versions"), launcher::Page::Versions}};
    }
    return {{i18n::tr_key("Home"), launcher::Page::Home}, {i18n::tr_key("Mods"), launcher::Page::Mods}, {i18n::tr_key("Servers"), launcher::Page::Servers}, {i18n::tr_key("Versions"), launcher::Page::Versions}};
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
