// The instances page wired to the window: its parts as the window holds them, the
// dialog's view with its asks bound through the launcher's handle, and what the form's
// jobs, the move to the trash and the version choice of Home's header do beyond the
// page. The `JobWindow` a job's answer is lent runs inside the drain's update of the
// launcher, so it changes the launcher directly; the dialog's asks run outside every
// update and update the launcher through its handle.
#include <functional>
#include <optional>
#include <string>

#include "game/instances/store.hpp"
#include "game/instances/versions.hpp"
#include "game/versions/installed_versions.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/fetch_failure.hpp"
#include "window/root/launcher_render/mods_links.hpp"
#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {

namespace {

// The page's parts of `launcher`, with what reads the instances again once they were
// written.
instances_page::InstancesParts parts_of(Launcher const& launcher, std::function<void()> instances_written) {
    // A form takes the memory field from Home's memory card, which the card lets go.
    auto take_memory_field = [shared = &launcher.shared, home = launcher.home_page.downgrade(),
                              fields = launcher.text_fields.downgrade(), written = instances_written] {
        auto held_home = home.upgrade();
        auto held_fields = fields.upgrade();
        if (!held_home || !held_fields) return std::optional<std::string>();
        return blocks_play::release_memory_field({.shared = *shared, .home = *held_home, .fields = *held_fields, .instances_written = written});
    };
    return instances_page::InstancesParts{.shared = launcher.shared,
                                          .form = launcher.instance_form,
                                          .instances_state = launcher.instances_state,
                                          .sheet = launcher.sheet,
                                          .fields = launcher.text_fields,
                                          .page = launcher.page_context(),
                                          .instances_written = std::move(instances_written),
                                          .take_memory_field = std::move(take_memory_field)};
}

// What a job's answer does beyond the page, over the launcher the drain lends it.
instances_page::JobWindow job_window(Launcher& launcher) {
    return instances_page::JobWindow{
        .read_instances = [&launcher] { launcher.shared.instances = instances::all_instances(); },
        .forget_instance_pictures = [&launcher] { launcher::forget_instance_pictures(launcher); },
        .forget_icons = [&launcher] { launcher.caches.icon_images.clear(); },
        .read_installed_versions = [&launcher] { launcher.shared.installed_versions = versions::installed_versions(); },
        .select_instance = [&launcher](instances::Instance const& entry) { launcher::remember_selected_instance(launcher, entry); },
        .refresh_selected_version = [&launcher] { launcher::refresh_selected_version(launcher); },
        .queue_install = [&launcher](release_selection::ReleaseRecord const& release) {
            launcher::queue_install_for_instance(launcher, release);
        },
        .show_home = [&launcher] { launcher.switch_page(launcher::Page::Home); },
    };
}

// "Import a modpack…" and "Install a modpack": the form closes and the Modpacks view
// opens; nothing leaves the form while the instance is being made. True when it left.
bool on_import_modpack(Launcher& launcher) {
    if (!launcher.instance_form.read() || launcher.instance_form.read()->saving) return false;
    instances_page::close_instance_form(launcher.instance_form);
    launcher.switch_page(launcher::Page::Mods);
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::select_mods_kind(m, launcher::mods_context(launcher), mod_browser::sources::ProjectKind::Modpack);
    });
    return true;
}

}  // namespace

instances_page::InstancesParts instances_parts(Launcher& launcher) {
    return parts_of(launcher, [&launcher] {
        launcher.shared.instances = instances::all_instances();
        launcher::forget_instance_pictures(launcher);
    });
}

instances_page::FormReads form_reads(Launcher const& launcher) {
    return {launcher.shared, launcher.instance_form.read(), launcher.instances_state.read(), launcher.sheet.read(),
            launcher.text_fields.read()};
}

instances_page::FormWindow form_window(Launcher& launcher) {
    return instances_page::FormWindow{
        .jobs = launcher.jobs,
        .operations = launcher.operations,
        .release_list_state = launcher.versions_page.read().release_list_state,
        .release_for_tag = [&launcher](std::string const& tag) { return launcher.release_for_tag(tag); },
        .answer = [sender = launcher.aux_sender()](std::function<void(instances_page::JobWindow const&)> body) {
            sender.send(launcher::WindowTask{[body = std::move(body)](Launcher& l) { body(job_window(l)); }});
        },
    };
}

instances_page::TrashWindow trash_window(Launcher& launcher) {
    return instances_page::TrashWindow{
        .settle_settings = [&launcher](std::string const& id, Result<void> const& settings_saved) {
            if (launcher.shared.settings.instance == id) {
                launcher.shared.settings.instance.reset();
                launcher.commit_settings();
            } else if (!settings_saved) {
                launcher.shared.settings_error = settings_saved.error();
            }
        },
        .removed = [&launcher] {
            // The side lists are read again on the next frame.
            launcher.caches.side_lists_loaded_at.reset();
            launcher::refresh_selected_version(launcher);
        },
    };
}

instances_page::InstancesWindow instances_window(Launcher const& launcher) {
    return instances_page::InstancesWindow{.trash = [handle = launcher.self](std::string const& id) {
        best_effort(handle.update([&](Launcher& l) { instances_page::trash_instance(instances_parts(l), l.playing, trash_window(l), id); }));
    }};
}

instances_page::DialogView dialog_view(Launcher const& launcher) {
    auto const& versions = launcher.versions_page.read();
    auto parts = parts_of(launcher, [handle = launcher.self] {
        best_effort(handle.update([](Launcher& l) {
            l.shared.instances = instances::all_instances();
            launcher::forget_instance_pictures(l);
        }));
    });
    instances_page::DialogView view{
        .reads = form_reads(launcher),
        .pictures = launcher.view_reads(),
        .versions = versions,
        .home = launcher.home_page.read(),
        .playing = launcher.playing,
        .links = instances_page::WeakParts::of(parts),
        .release_failure = {},
        .release_failure_details = {},
        .refresh_releases = [handle = launcher.self] { best_effort(handle.update([](Launcher& l) { l.refresh_releases(); })); },
        .save = [handle = launcher.self] {
            best_effort(handle.update([](Launcher& l) { instances_page::save_instance_form(instances_parts(l), form_window(l)); }));
        },
        .import_modpack = [handle = launcher.self] { best_effort(handle.update([](Launcher& l) { on_import_modpack(l); })); },
        .import_instance = [handle = launcher.self] {
            best_effort(handle.update([](Launcher& l) {
                if (on_import_modpack(l)) mods_page::import_pack_dialog(*mods_link(l), false);
            }));
        },
        .duplicate = [handle = launcher.self] {
            best_effort(handle.update([](Launcher& l) { instances_page::on_duplicate(instances_parts(l), form_window(l)); }));
        },
        .toggle_shortcut = [handle = launcher.self](std::string const& id, std::string const& name) {
            best_effort(handle.update([&](Launcher& l) { instances_page::toggle_desktop_shortcut(l.caches, l.now(), id, name); }));
        },
        .instances = instances_window(launcher)};
    if (versions.release_list_state == home_state::ReleaseList::Failed) {
        view.release_failure = launcher::fetch_failure_text(versions.release_error);
        view.release_failure_details = launcher::fetch_failure_details(versions.release_error);
    }
    return view;
}

std::optional<std::string> choose_instance_version(Launcher& launcher, std::string const& id, std::string const& tag) {
    if (auto chosen = instances::set_instance_version_by_id(id, tag); !chosen) return chosen.error();
    launcher.shared.instances = instances::all_instances();
    launcher::forget_instance_pictures(launcher);
    launcher::refresh_selected_version(launcher);
    return std::nullopt;
}

}  // namespace varneth::launcher_render
