// What the Home page asks of the window, bound to the launcher through its weak handle:
// its presses run over the window's state with the window's answers, the instance sheet,
// the Minecraft folder's chooser, the Versions and Servers pages, the friend's join and
// whether an instance has a desktop shortcut. Those a click calls run outside every
// update, so each may update the launcher; the shortcut's question is asked while the
// page draws and only reads it.
#include <set>
#include <string>

#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/version_work.hpp"
#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {

namespace {

void open_instance_sheet(Launcher& launcher, instances::Instance const& entry, std::uint8_t section) {
    launcher.nav.open_menu.reset();
    // Ports and packs are worked on from the mods page; they have no sheet.
    if (entry.kind == instances::InstanceKind::Port || entry.kind == instances::InstanceKind::Pack) return;
    if (!launcher::remember_selected_instance(launcher, entry)) return;
    launcher.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = section; });
    instances_page::open_instance_form(instances_parts(launcher), entry);
}

// A press of Home's Play control or its menu, over the window's state and with the
// window's answers bound to it; it runs inside an update of `launcher` and uses it there only.
home::PlayPress play_press(Launcher& launcher) {
    home::PlayWindow window{
        .play = [&launcher] { launcher.play(); },
        .prepare = [&launcher](std::string const& tag) { launcher::start_prepare_worker(launcher, tag, false); },
        .build = [&launcher] {
            if (launcher.native.request_build) launcher.native.request_build(launcher, std::nullopt, false);
        },
        .start_update = [&launcher](release_selection::ReleaseRecord const& release) { launcher::start_update(launcher, release); },
        .queue_install = [&launcher] { launcher.queue_install(); },
        .stop_build = [&launcher] { launcher::stop_build(launcher); },
        .toggle_desktop_shortcut = [&launcher](std::string const& id, std::string const& name) {
            instances_page::toggle_desktop_shortcut(launcher.caches, launcher.now(), id, name);
        },
        .page = launcher.page_context(),
    };
    return home::PlayPress{launcher.shared, launcher.versions_page.read(), launcher.operations, launcher.nav,
                           launcher.playing, launcher.native, std::move(window)};
}

}  // namespace

glass_home::HomeWindow home_window(LauncherHandle const& handle) {
    auto act = [handle](auto step) {
        return [handle, step](auto const&... args) { best_effort(handle.update([&](Launcher& l) { step(l, args...); })); };
    };
    return glass_home::HomeWindow{
        .press = act([](Launcher& l, glass_home::PressBody const& body) {
            auto press = play_press(l);
            body(press);
        }),
        .open_instance_sheet = act([](Launcher& l, instances::Instance const& entry, std::uint8_t section) {
            open_instance_sheet(l, entry, section);
        }),
        .open_selected_sheet = act([](Launcher& l, std::uint8_t section) {
            if (auto const* entry = home::selected_entry(l.shared)) open_instance_sheet(l, instances::Instance(*entry), section);
        }),
        .choose_minecraft_folder = act([](Launcher& l) { launcher::choose_minecraft_folder(l); }),
        .show_whats_new = act([](Launcher& l, std::string const& tag) {
            l.versions_page.update([&](home_state::VersionsPage& page) { page.whats_new_open = std::set<std::string>{tag}; });
            l.switch_page(launcher::Page::Versions);
        }),
        .show_servers = act([](Launcher& l) { l.switch_page(launcher::Page::Servers); }),
        .join_with_invite_code = act([](Launcher& l) { launcher::join_with_invite_code(l); }),
        .has_desktop_entry = [handle](std::string const& id) {
            auto held = handle.upgrade();
            return held && instances_page::has_desktop_entry(held->read().view_reads(), id);
        },
    };
}

glass_home::HomeLink home_link(Launcher const& launcher) {
    return {launcher.home_page.downgrade(), launcher.page_context(), home_window(launcher.self)};
}

}  // namespace varneth::launcher_render
