// The instances page's parts and what it asks of the window, as the window's root
// holds and answers them, for the callers that still hold the root, and the version choice of Home's header, which reads the
// records again.
#include "game/instances/store.hpp"
#include "game/instances/versions.hpp"
#include "window/instances_page/dialog_parts.hpp"
#include "window/instances_page/instances_page.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::instances_page {

InstancesParts instances_parts(Launcher& launcher) {
    return InstancesParts{.shared = launcher.shared,
                          .form = launcher.instance_form,
                          .instances_state = launcher.instances_state,
                          .sheet = launcher.sheet,
                          .fields = launcher.text_fields,
                          .home = launcher.home_page,
                          .page = launcher.page_context(),
                          .instances_written = [&launcher] {
                              launcher.shared.instances = instances::all_instances();
                              launcher::forget_instance_pictures(launcher);
                          }};
}

FormReads form_reads(Launcher const& launcher) {
    return {launcher.shared, launcher.instance_form.read(), launcher.instances_state.read(), launcher.sheet.read(),
            launcher.text_fields.read()};
}

namespace detail {

namespace {

// "Import a modpack…" and "Install a modpack": the form closes and the Modpacks view
// opens; nothing leaves the form while the instance is being made. True when it left.
bool on_import_modpack(Launcher& launcher) {
    if (!launcher.instance_form.read() || launcher.instance_form.read()->saving) return false;
    close_instance_form(launcher.instance_form);
    launcher.switch_page(launcher::Mods);
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::select_mods_kind(m, launcher::mods_context(launcher), mod_browser::sources::ProjectKind::Modpack);
    });
    return true;
}


}  // namespace

DialogView dialog_view(Launcher const& launcher) {
    auto const& versions = launcher.versions_page.read();
    InstancesParts parts{.shared = launcher.shared,
                         .form = launcher.instance_form,
                         .instances_state = launcher.instances_state,
                         .sheet = launcher.sheet,
                         .fields = launcher.text_fields,
                         .home = launcher.home_page,
                         .page = launcher.page_context(),
                         .instances_written = [handle = launcher.self] {
                             best_effort(handle.update([](Launcher& l) {
                                 l.shared.instances = instances::all_instances();
                                 launcher::forget_instance_pictures(l);
                             }));
                         }};
    DialogView view{.reads = form_reads(launcher),
                    .pictures = launcher.view_reads(),
                    .versions = versions,
                    .home = launcher.home_page.read(),
                    .playing = launcher.playing,
                    .links = WeakParts::of(parts),
                    .release_failure = {},
                    .release_failure_details = {},
                    .refresh_releases = [handle = launcher.self] {
                        best_effort(handle.update([](Launcher& l) { l.refresh_releases(); }));
                    },
                    .save = [handle = launcher.self] { best_effort(handle.update([](Launcher& l) { save_instance_form(l); })); },
                    .import_modpack = [handle = launcher.self] {
                        best_effort(handle.update([](Launcher& l) { on_import_modpack(l); }));
                    },
                    .import_instance = [handle = launcher.self] {
                        best_effort(handle.update([](Launcher& l) {
                            if (on_import_modpack(l)) launcher::import_pack_dialog(l, false);
                        }));
                    },
                    .duplicate = [handle = launcher.self] { best_effort(handle.update([](Launcher& l) { on_duplicate(l); })); },
                    .toggle_shortcut = [handle = launcher.self](std::string const& id, std::string const& name) {
                        best_effort(handle.update([&](Launcher& l) { toggle_desktop_shortcut(l.caches, l.now(), id, name); }));
                    },
                    .instances = instances_window(launcher)};
    if (versions.release_list_state == 2) {
        view.release_failure = launcher::fetch_failure_text(versions.release_error);
        view.release_failure_details = launcher::fetch_failure_details(versions.release_error);
    }
    return view;
}

}  // namespace detail

InstancesWindow instances_window(Launcher const& launcher) {
    return InstancesWindow{.trash = [handle = launcher.self](std::string const& id) {
        best_effort(handle.update([&](Launcher& l) { trash_instance(l, id); }));
    }};
}

std::optional<std::string> choose_instance_version(Launcher& launcher, std::string const& id, std::string const& tag) {
    if (auto chosen = instances::set_instance_version_by_id(id, tag); !chosen) return chosen.error();
    launcher.shared.instances = instances::all_instances();
    launcher::forget_instance_pictures(launcher);
    launcher::refresh_selected_version(launcher);
    return std::nullopt;
}

}  // namespace varneth::instances_page
