#include "window/root/launcher_render/palette_links.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/mods/mods_state/mods_state.hpp"

namespace varneth::launcher_render {

using launcher::Launcher;

namespace {

// An install or removal the mods page refused says why where the user is: the palette
// may have been opened on any page.
void toast_refusal(Launcher& launcher) {
    auto const& mods = launcher.mods.read();
    if (!mods.page_message) return;
    // A toast is one line: a failure's own words go to standard error.
    if (mods.page_message_details && mods.page_message_details->sentence == *mods.page_message) {
        std::fprintf(stderr, "%s\n", mods.page_message_details->text.c_str());
    }
    glass_toast::show(*mods.page_message, launcher.now());
}

void play_instance(Launcher& launcher, std::string const& id) {
    // An instance another program deleted since the palette was filled is not selected.
    launcher::check_records(launcher);
    auto const& list = launcher.shared.instances;
    auto found = std::find_if(list.begin(), list.end(), [&](instances::Instance const& i) { return i.id == id; });
    if (found == list.end()) return;
    instances_page::close_instance_form(launcher.instance_form);
    bool java = found->is_java();
    if (found->kind == instances::InstanceKind::Main) {
        launcher.shared.settings.instance.reset();
    } else {
        launcher.shared.settings.instance = found->id;
    }
    launcher.commit_settings();
    launcher.switch_page(launcher::Page::Home);
    launcher::refresh_selected_version(launcher);
    // Play itself stays silent while a play starts, a game runs or the version's data
    // is not ready; without an installed version the user lands on home with the
    // instance selected.
    if (java || launcher.shared.selected_version) launcher.play();
}

void install_mod(Launcher& launcher, mod_browser::sources::SourceProject const& project) {
    // The mods page passes over an install while its job runs, which it shows; the
    // palette may be open on any page, so it says why.
    if (launcher.mods.read().installing_id || launcher.mods.read().removing) {
        glass_toast::show(std::string(i18n::tr("Wait for the current operation to finish.")), launcher.now());
        return;
    }
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::sync_mods_target(m, launcher::mods_context(launcher));
        m.page_message.reset();
    });
    launcher::install_item(launcher, project);
    toast_refusal(launcher);
}

void remove_mod(Launcher& launcher, std::string const& id) {
    // The row itself was the user's choice: the mods page's two-step removal is armed
    // and confirmed at once.
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::sync_mods_target(m, launcher::mods_context(launcher));
        m.page_message.reset();
        m.armed_removal = id;
        mods_state::confirm_remove(m, launcher::mods_context(launcher), id);
    });
    toast_refusal(launcher);
}

bool search_mods(Launcher& launcher, std::string const& query, std::uint64_t generation) {
    // Install and Remove rows compare with the selected instance's installed list.
    launcher.mods.update([&](mods_state::ModsPageState& m) { mods_state::sync_mods_target(m, launcher::mods_context(launcher)); });
    // Varneth's mods don't go into a Minecraft: Java Edition instance.
    if (launcher.mods.read().target) return false;
    if (auto const& search = launcher.context.services.search_mods) search(query, generation, launcher.message_sender());
    return true;
}

}  // namespace

command_palette::PaletteLink palette_link(Launcher const& launcher) {
    auto handle = launcher.self;
    command_palette::PaletteLink link{.palette = launcher.command_palette.downgrade(), .page = launcher.page_context()};
    link.rows = [handle](std::string const& query) {
        auto root = handle.upgrade();
        if (!root) return std::vector<command_palette::PaletteEntry>{};
        auto const& l = root->read();
        return command_palette::palette_entries(l.shared, l.mods.read(), l.command_palette.read(), query);
    };
    link.switch_page = [handle](launcher::Page page) { best_effort(handle.update([page](Launcher& l) { l.switch_page(page); })); };
    link.new_instance = [handle] {
        best_effort(handle.update([](Launcher& l) { instances_page::open_instance_form(instances_parts(l), std::nullopt); }));
    };
    link.play_instance = [handle](std::string const& id) { best_effort(handle.update([&](Launcher& l) { play_instance(l, id); })); };
    link.install_mod = [handle](mod_browser::sources::SourceProject const& project) {
        best_effort(handle.update([&](Launcher& l) { install_mod(l, project); }));
    };
    link.remove_mod = [handle](std::string const& id) { best_effort(handle.update([&](Launcher& l) { remove_mod(l, id); })); };
    link.open_settings_at = [handle](std::uint8_t section, std::string_view label) {
        best_effort(handle.update([&](Launcher& l) { launcher::open_settings_at(l, section, label); }));
    };
    link.search_mods = [handle](std::string const& query, std::uint64_t generation) {
        auto started = handle.update([&](Launcher& l) { return search_mods(l, query, generation); });
        return started && *started;
    };
    return link;
}

}  // namespace varneth::launcher_render
