// What the blocks look's Home page reads of the window and asks of it, bound to the
// launcher through its weak handle: the pages, Settings at its Accounts section, the
// ping notice put away, the preparations, the reinstall and the first install tried
// again, the instance dialogs, the version given to an instance, and the launch panel.
// Those a click calls run outside every update, so each may update the launcher; the
// release's question is asked while the page draws and only reads it.
#include <string>

#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/version_work.hpp"
#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {

namespace {

void retry_first_version(Launcher& launcher, std::optional<std::string> const& tag) {
    launcher.shared.install_error.reset();
    if (!tag || launcher.versions_page.read().release_list_state != home_state::ReleaseList::Loaded) return launcher.refresh_releases();
    if (auto release = launcher.release_for_tag(*tag)) return launcher::queue_install_for_instance(launcher, *release);
    launcher.refresh_releases();
}

}  // namespace

blocks_play::PlayPageWindow play_page_window(LauncherHandle const& handle) {
    auto act = [handle](auto step) {
        return [handle, step](auto const&... args) { best_effort(handle.update([&](Launcher& l) { step(l, args...); })); };
    };
    return blocks_play::PlayPageWindow{
        .show_page = act([](Launcher& l, launcher::Page page) { l.switch_page(page); }),
        .open_accounts = act([](Launcher& l) { launcher::open_settings_at(l, launcher::k_accounts_section); }),
        .ping_notice_seen = act([](Launcher& l) {
            l.shared.settings.ping_notice_seen = true;
            l.commit_settings();
        }),
        .prepare = act([](Launcher& l, std::string const& tag, bool download) { launcher::start_prepare_worker(l, tag, download); }),
        .reinstall = act([](Launcher& l, release_selection::ReleaseRecord const& release) { launcher::on_reinstall_version(l, release); }),
        .retry_first_version = act([](Launcher& l, std::optional<std::string> const& tag) { retry_first_version(l, tag); }),
        .release_for_tag = [handle](std::string const& tag) {
            auto held = handle.upgrade();
            return held ? held->read().release_for_tag(tag) : std::nullopt;
        },
        .open_instance_form = act([](Launcher& l, instances::Instance const& instance) {
            instances_page::open_instance_form(instances_parts(l), instance);
        }),
        .open_copy_form = act([](Launcher& l) { instances_page::open_copy_form(instances_parts(l)); }),
        .choose_instance_version = [handle](std::string const& id, std::string const& tag) {
            auto refused = handle.update([&](Launcher& l) { return choose_instance_version(l, id, tag); });
            return refused ? std::move(*refused) : std::nullopt;
        },
        .load_launch_panel = act([](Launcher& l, instances::Instance const& instance) {
            instances_page::load_launch_panel(instances_parts(l), instance);
        }),
        .save_launch_options = act([](Launcher& l) { instances_page::save_launch_options(instances_parts(l)); }),
    };
}

blocks_play::PlayPageLink play_page_link(Launcher const& launcher) {
    return {home_link(launcher), launcher.sheet.downgrade(), launcher.instances_state.downgrade(),
            instances_window(launcher), play_page_window(launcher.self)};
}

blocks_play::PlayPageReads play_page_reads(Launcher const& launcher) {
    return {{{launcher.shared, launcher.versions_page.read(), launcher.operations, launcher.playing, launcher.native},
             launcher.home_page.read(), launcher.nav, launcher.text_fields.read(), launcher.caches.text_widths},
            launcher.view_reads(),
            launcher.first_run,
            launcher.sheet.read(),
            launcher.instances_state.read(),
            launcher.instance_form.read().has_value()};
}

}  // namespace varneth::launcher_render
