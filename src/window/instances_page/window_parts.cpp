// The instances page's parts and what it asks of the window, as the window's root
// holds and answers them, for the callers that still hold the root: the dialog's view
// and its work before the frame, Duplicate, the move to the trash, and the version
// choice of Home's header, which reads the records again.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "game/instances/create.hpp"
#include "game/instances/removal.hpp"
#include "game/instances/store.hpp"
#include "game/instances/versions.hpp"
#include "window/instances_page/dialog_parts.hpp"
#include "window/instances_page/instances_page.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/launcher/launcher.hpp"
#include "window/launcher/workers.hpp"

namespace varneth::instances_page {

namespace form_ns = instance_form;

namespace {

// The page's parts of `launcher`, with what reads the instances again once they were
// written.
InstancesParts parts_of(Launcher const& launcher, std::function<void()> instances_written) {
    return InstancesParts{.shared = launcher.shared,
                          .form = launcher.instance_form,
                          .instances_state = launcher.instances_state,
                          .sheet = launcher.sheet,
                          .fields = launcher.text_fields,
                          .home = launcher.home_page,
                          .page = launcher.page_context(),
                          .instances_written = std::move(instances_written)};
}

}  // namespace

InstancesParts instances_parts(Launcher& launcher) {
    return parts_of(launcher, [&launcher] {
        launcher.shared.instances = instances::all_instances();
        launcher::forget_instance_pictures(launcher);
    });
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
    auto parts = parts_of(launcher, [handle = launcher.self] {
        best_effort(handle.update([](Launcher& l) {
            l.shared.instances = instances::all_instances();
            launcher::forget_instance_pictures(l);
        }));
    });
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
        space_used(launcher.sheet, launcher.page_context(), *edited);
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


namespace {

// Applies a finished copy: the form takes its part only while it is still on the source.
void on_duplicate_done(Launcher& l, Result<instances::Instance> const& made, std::string const& source) {
    bool on_source = l.instance_form.read() && l.instance_form.read()->editing == source;
    auto release = [&] {
        if (!on_source) return;
        l.instance_form.update([](std::optional<form_ns::InstanceForm>& form) {
            form->saving.leave();
            form->copying = false;
        });
    };
    if (!made) {
        release();
        // A toast is one line: the store's account goes to standard error.
        std::fprintf(stderr, "Varneth: %s\n", made.error().c_str());
        glass_toast::show(std::string(i18n::tr("Couldn't copy the instance.")), l.now());
        l.context.redraw();
        return;
    }
    glass_toast::show(i18n::tr_with("Created {name}", {{"name", made->name}}), l.now());
    bool stays = false;
    if (on_source) {
        auto changes = unsaved_sections(form_reads(l));
        stays = std::any_of(changes.begin(), changes.end(), [](bool changed) { return changed; });
    }
    l.shared.instances = instances::all_instances();
    launcher::forget_instance_pictures(l);
    if (l.instance_form.read() && !on_source) {
        // Another form is open meanwhile: it stays as it is.
    } else if (stays) {
        release();
    } else {
        l.instance_form.update([](std::optional<form_ns::InstanceForm>& form) { form.reset(); });
        // The copy becomes the selected instance, as any other choice of one does.
        launcher::remember_selected_instance(l, *made);
        launcher::refresh_selected_version(l);
    }
    l.context.redraw();
}

}  // namespace

void on_duplicate(Launcher& launcher) {
    auto instance = edited_instance(launcher.shared, launcher.instance_form.read());
    if (!instance || !can_duplicate(*instance) || launcher.instance_form.read()->saving) return;
    auto changes = unsaved_sections(form_reads(launcher));
    // The copy is made from what is saved, so edits have to be saved first.
    if (std::any_of(changes.begin(), changes.end(), [](bool changed) { return changed; })) return;
    auto name = i18n::tr_with("{name} copy", {{"name", instance->name}});
    // A name already taken is the one failure the player acts on: it is said as such.
    if (std::any_of(launcher.shared.instances.begin(), launcher.shared.instances.end(), [&](instances::Instance const& other) {
            return base::equal_ignoring_ascii_case(other.name, name);
        })) {
        glass_toast::show(instances::instance_name_taken_error(name), launcher.now());
        return;
    }
    auto source = instance->id;
    launcher.instance_form.update([&](std::optional<form_ns::InstanceForm>& form) {
        form->saving = launcher.jobs.join(long_jobs::Touches::DataFolder);
        form->copying = true;
    });
    auto started = launcher::spawn_detached([sender = launcher.aux_sender(), name, source] {
        // The copy is made from the saved source.
        auto made = instances::instance_new_dir(name, source);
        sender.send(launcher::WindowTask{
            [made = std::move(made), source](Launcher& l) { on_duplicate_done(l, made, source); }});
    });
    if (!started) {
        launcher.instance_form.update([](std::optional<form_ns::InstanceForm>& form) {
            form->saving.leave();
            form->copying = false;
        });
        std::fprintf(stderr, "Varneth: %s\n", started.error().c_str());
        glass_toast::show(std::string(i18n::tr("Couldn't copy the instance.")), launcher.now());
    }
}

void trash_instance(Launcher& launcher, std::string const& id) {
    // Its folder may be in use while a game starts or runs.
    if (launcher.playing.running_game() || launcher.playing.launching()) return;
    auto instance = listed_instance(launcher.shared, id);
    auto removed = instances::remove_instance(id);
    if (!removed) {
        // The store's own account; the prompt words the failure around it.
        launcher.instances_state.update([&](instance_form::InstancesState& state) { state.removal_error = removed.error(); });
        return;
    }
    if (instance) glass_toast::show(i18n::tr_with("Deleted {name}", {{"name", instance->name}}), launcher.now());
    launcher.instances_state.update([](instance_form::InstancesState& state) {
        state.removal_pending.reset();
        state.removal_error.reset();
    });
    if (launcher.shared.settings.instance == id) {
        launcher.shared.settings.instance.reset();
        launcher.commit_settings();
    } else if (!removed->settings_saved) {
        launcher.shared.settings_error = removed->settings_saved.error();
    }
    if (launcher.instance_form.read() && launcher.instance_form.read()->editing == id) {
        launcher.instance_form.update([](std::optional<form_ns::InstanceForm>& form) { form.reset(); });
    }
    launcher.shared.instances = instances::all_instances();
    launcher::forget_instance_pictures(launcher);
    // The side lists are read again on the next frame.
    launcher.caches.side_lists_loaded_at.reset();
    launcher::refresh_selected_version(launcher);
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
