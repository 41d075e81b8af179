// The dialog's work beyond its drawing: its step before each frame, Duplicate of the
// edited instance with the copy's finishing step, and the move to the trash. What
// they need of the window beyond the page they are lent (`FormWindow`, `TrashWindow`).
#include <algorithm>
#include <cstdio>
#include <functional>

#include "base/text.hpp"
#include "game/instances/create.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/removal.hpp"
#include "game/instances/store.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/root/launcher/threads.hpp"

namespace varneth::instances_page {

namespace form_ns = instance_form;

void prepare_dialog(InstancesParts parts) {
    if (!parts.form.read()) return;
    follow_edited_instance(parts);
    auto const& form = *parts.form.read();
    auto edited = edited_instance(parts.shared, parts.form.read());
    bool sheet = parts.shared.palette.glass && edited;
    if (!sheet && (form.confirm_discard || (parts.shared.palette.glass && !form.editing))) return;
    if (!sheet && !form.editing && form.kind == instance_form::k_modded &&
        instance_form::effective_minecraft(form, parts.instances_state.read().minecraft_versions)) {
        // The blocks new form asks for the loader versions of the pair it shows, once
        // per pair: a failed answer stays until the pair changes.
        ensure_loader_versions(parts);
    }
    if (!edited) return;
    auto section = shown_section(parts.shared, parts.form.read(), parts.sheet.read());
    if (section == k_installation_section && edited->java) {
        ensure_minecraft_versions(parts);
        ensure_loader_versions(parts);
    } else if (section == k_launch_section && (!sheet || is_selected_instance(parts.shared, *edited))) {
        // The memory controls show the form's memory field for this instance, over the
        // machine's memory.
        parts.instances_state.update([&](instance_form::InstancesState& state) { state.memory_shown_for = edited->id; });
        machine_memory(parts);
    } else if (section == k_commands_section) {
        if (is_selected_instance(parts.shared, *edited)) load_launch_panel(parts, *edited);
    } else if (section == k_storage_section) {
        space_used(parts.sheet, parts.page, *edited);
        if (!is_selected_instance(parts.shared, *edited)) {
            if (parts.sheet.read().export_state) {
                parts.sheet.update([&](instance_form::SheetState& sheet) { export_page_current(parts.shared, sheet); });
            }
        } else {
            parts.sheet.update([&](instance_form::SheetState& sheet) {
                if (!sheet.export_state) toggle_export_page(parts.shared, sheet);
                export_page_current(parts.shared, sheet);
            });
        }
    }
}


namespace {

// Applies a finished copy: the form takes its part only while it is still on the source
// and waits for this copy; one whose Cancel stopped the copy closes, copied or not.
void on_duplicate_done(InstancesParts& parts, JobWindow const& window, std::stop_source const& job,
                       Result<instances::Instance> const& made, std::string const& source) {
    bool on_source = parts.form.read() && parts.form.read()->editing == source && parts.form.read()->job == job;
    if (on_source && parts.form.read()->cancelled) {
        parts.form.update([](std::optional<form_ns::InstanceForm>& form) { form.reset(); });
        on_source = false;
        if (!made) {
            parts.page.redraw();
            return;
        }
    }
    auto release = [&] {
        if (!on_source) return;
        parts.form.update([](std::optional<form_ns::InstanceForm>& form) {
            form->saving.leave();
            form->copying = false;
            form->waiting.reset();
        });
    };
    if (!made) {
        release();
        // A toast is one line: the store's account goes to standard error.
        std::fprintf(stderr, "Varneth: %s\n", made.error().c_str());
        glass_toast::show(std::string(i18n::tr("Couldn't copy the instance.")), parts.page.now());
        parts.page.redraw();
        return;
    }
    glass_toast::show(i18n::tr_with("Created {name}", {{"name", made->name}}), parts.page.now());
    bool stays = false;
    if (on_source) {
        auto changes = unsaved_sections(parts.reads());
        stays = std::any_of(changes.begin(), changes.end(), [](bool changed) { return changed; });
    }
    window.read_instances();
    window.forget_instance_pictures();
    if (parts.form.read() && !on_source) {
        // Another form is open meanwhile: it stays as it is.
    } else if (stays) {
        release();
    } else {
        parts.form.update([](std::optional<form_ns::InstanceForm>& form) { form.reset(); });
        // The copy becomes the selected instance, as any other choice of one does.
        window.select_instance(*made);
        window.refresh_selected_version();
    }
    parts.page.redraw();
}

}  // namespace

void on_duplicate(InstancesParts parts, FormWindow const& window) {
    auto instance = edited_instance(parts.shared, parts.form.read());
    if (!instance || !can_duplicate(*instance) || parts.form.read()->saving) return;
    auto changes = unsaved_sections(parts.reads());
    // The copy is made from what is saved, so edits have to be saved first.
    if (std::any_of(changes.begin(), changes.end(), [](bool changed) { return changed; })) return;
    auto name = i18n::tr_with("{name} copy", {{"name", instance->name}});
    // A name already taken is the one failure the player acts on: it is said as such.
    if (std::any_of(parts.shared.instances.begin(), parts.shared.instances.end(), [&](instances::Instance const& other) {
            return base::equal_ignoring_ascii_case(other.name, name);
        })) {
        glass_toast::show(instances::instance_name_taken_error(name), parts.page.now());
        return;
    }
    auto source = instance->id;
    std::stop_source job;
    parts.form.update([&](std::optional<form_ns::InstanceForm>& form) {
        form->saving = window.jobs.join(long_jobs::Touches::DataFolder);
        form->copying = true;
        form->job = job;
        form->waiting.reset();
        form->cancelled = false;
    });
    auto started = launcher::spawn_detached([answer = window.answer, weak = WeakParts::of(parts), name, source, job] {
        auto made = [&] {
            // A copy stopped while it waits for another launcher has made nothing: its
            // folder is staged until its record is written.
            FormJobWaits waits(weak, answer, job, true);
            // The copy is made from the saved source.
            return instances::instance_new_dir(name, source);
        }();
        answer([weak, made = std::move(made), source, job](JobWindow const& window) {
            if (auto parts = weak.upgrade()) on_duplicate_done(*parts, window, job, made, source);
        });
    });
    if (!started) {
        parts.form.update([](std::optional<form_ns::InstanceForm>& form) {
            form->saving.leave();
            form->copying = false;
        });
        std::fprintf(stderr, "Varneth: %s\n", started.error().c_str());
        glass_toast::show(std::string(i18n::tr("Couldn't copy the instance.")), parts.page.now());
    }
}

void trash_instance(InstancesParts parts, play_flow::Play const& playing, TrashWindow const& window,
                    std::string const& id) {
    // Its folder may be in use while a game starts or runs.
    if (playing.running_game() || playing.launching()) return;
    auto instance = listed_instance(parts.shared, id);
    auto removed = instances::remove_instance(id, instances::HeldInstance::Refuse);
    if (!removed) {
        // The store's own account; the prompt words the failure around it.
        parts.instances_state.update([&](instance_form::InstancesState& state) { state.removal_error = removed.error(); });
        return;
    }
    if (instance) glass_toast::show(i18n::tr_with("Deleted {name}", {{"name", instance->name}}), parts.page.now());
    parts.instances_state.update([](instance_form::InstancesState& state) {
        state.removal_pending.reset();
        state.removal_error.reset();
    });
    window.settle_settings(id, removed->settings_saved);
    if (parts.form.read() && parts.form.read()->editing == id) {
        parts.form.update([](std::optional<form_ns::InstanceForm>& form) { form.reset(); });
    }
    parts.instances_written();
    window.removed();
}

}  // namespace varneth::instances_page
