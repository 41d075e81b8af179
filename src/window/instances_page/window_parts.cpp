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

void prepare_dialog(Launcher& launcher) {
    if (!launcher.instance_form.read()) return;
    follow_edited_instance(instances_parts(launcher));
    auto const& form = *launcher.instance_form.read();
    auto edited = edited_instance(launcher.shared, launcher.instance_form.read());
    bool sheet = launcher.shared.palette.glass && edited;
    if (!sheet && (form.confirm_discard || (launcher.shared.palette.glass && !form.editing))) return;
    if (!sheet && !form.editing && form.kind == instance_form::k_modded &&
        instance_form::effective_minecraft(form, launcher.instances_state.read().minecraft_versions)) {
        // The blocks new form asks for the loader versions of the pair it shows, once
        // per pair: a failed answer stays until the pair changes.
        ensure_loader_versions(instances_parts(launcher));
    }
    if (!edited) return;
    auto section = shown_section(launcher.shared, launcher.instance_form.read(), launcher.sheet.read());
    if (section == k_installation_section && edited->java) {
        ensure_minecraft_versions(instances_parts(launcher));
        ensure_loader_versions(instances_parts(launcher));
    } else if (section == k_launch_section && (!sheet || is_selected_instance(launcher.shared, *edited))) {
        // The memory controls show the form's field 20 for this instance, over the
        // machine's memory.
        launcher.instances_state.update([&](instance_form::InstancesState& state) { state.memory_shown_for = edited->id; });
        machine_memory(instances_parts(launcher));
    } else if (section == k_commands_section) {
        if (is_selected_instance(launcher.shared, *edited)) load_launch_panel(instances_parts(launcher), *edited);
    } else if (section == k_storage_section) {
        space_used(launcher, *edited);
        if (!is_selected_instance(launcher.shared, *edited)) {
            if (launcher.sheet.read().export_state) {
                launcher.sheet.update([&](instance_form::SheetState& sheet) { export_page_current(launcher.shared, sheet); });
            }
        } else {
            launcher.sheet.update([&](instance_form::SheetState& sheet) {
                if (!sheet.export_state) toggle_export_page(launcher.shared, sheet);
                export_page_current(launcher.shared, sheet);
            });
        }
    }
}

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
