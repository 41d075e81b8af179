// The sections of an edited instance past its name: the launch commands with the Linux
// tool switches, Duplicate, and the space its folder takes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/text.hpp"
#include "game/instances/create.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/removal.hpp"
#include "game/instances/store.hpp"
#include "game/instances/edit.hpp"
#include "runs/launch/game_environment.hpp"
#include "runs/launch/hooks_summary.hpp"
#include "runs/launch/launch_options.hpp"
#include "services/i18n/i18n.hpp"
#include "runs/storage/walk.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/instances_page/instances_page.hpp"
#include "window/launcher/launcher.hpp"
#include "window/launcher/workers.hpp"

namespace varneth::instances_page {

namespace form_ns = instance_form;

namespace {

std::optional<instances::Instance> listed_instance(Launcher const& launcher, std::string const& id) {
    auto found = std::find_if(launcher.shared.instances.begin(), launcher.shared.instances.end(),
                              [&](instances::Instance const& instance) { return instance.id == id; });
    if (found == launcher.shared.instances.end()) return std::nullopt;
    return *found;
}

}  // namespace

bool can_duplicate(instances::Instance const& instance) {
    return (instance.kind == instances::InstanceKind::Main || instance.kind == instances::InstanceKind::Folder) &&
           !instance.java;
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
    auto instance = listed_instance(launcher, id);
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

std::uint32_t machine_memory(InstancesParts const& parts) {
    if (auto const& known = parts.home.read().total_memory) return *known;
    auto total = launch::total_memory_mb();
    parts.home.update([&](home_state::HomePage& home) { home.total_memory = total; });
    return total;
}

std::uint32_t memory_bar_value(FormReads const& reads, instances::Instance const& instance) {
    auto typed = form_ns::parse_memory(reads.fields.text(k_memory_field));
    if (reads.state.memory_shown_for == instance.id && typed.kind != form_ns::Memory::Kind::Invalid) {
        return typed.kind == form_ns::Memory::Kind::Megabytes ? typed.megabytes : 4096;
    }
    if (instance.java && instance.java->memory_mb) return *instance.java->memory_mb;
    return 4096;
}

std::uint32_t memory_at_share(float share, std::uint32_t total) {
    share = std::clamp(share, 0.0f, 1.0f);
    if (share >= 1.0f) return std::max<std::uint32_t>(total, 1);
    double steps = std::round(static_cast<double>(total) * share / 64.0);
    double value = steps * 64.0;
    if (value > static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return std::max<std::uint32_t>(static_cast<std::uint32_t>(value), 1);
}

void drag_memory_bar(InstancesParts const& parts, float x) {
    auto const bar = *parts.home.read().memory_bar;
    if (!bar || bar->size.width <= 0 || !parts.form.read()) return;
    auto instance = edited_instance(parts.shared, parts.form.read());
    if (!instance || !instance->java) return;
    // The bar's last pixel is its right end: the machine's whole memory.
    float share = x >= bar->origin.x + bar->size.width - 1 ? 1.0f : (x - bar->origin.x) / bar->size.width;
    auto value = memory_at_share(share, machine_memory(parts));
    parts.instances_state.update([&](instance_form::InstancesState& state) { state.memory_shown_for = instance->id; });
    parts.fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(k_memory_field).set_text(std::to_string(value)); });
    parts.page.redraw();
}

namespace {

// A folder that can't be measured counts as empty.
std::uint64_t space_used_job(std::filesystem::path const& folder) {
    auto measured = storage::folder_size(folder);
    return measured ? *measured : 0;
}

// A late answer for an instance the window has left is dropped.
void on_space_used(Launcher& l, std::string const& id, std::uint64_t bytes) {
    l.sheet.update([&](instance_form::SheetState& sheet) {
        if (sheet.space_used && sheet.space_used->instance == id) sheet.space_used->bytes = bytes;
    });
    l.context.redraw();
}

}  // namespace

std::optional<std::uint64_t> space_used(Launcher& launcher, instances::Instance const& instance) {
    if (launcher.sheet.read().space_used && launcher.sheet.read().space_used->instance == instance.id) return launcher.sheet.read().space_used->bytes;
    launcher.sheet.update([&](instance_form::SheetState& sheet) { sheet.space_used = instance_form::SpaceUsed{instance.id, std::nullopt}; });
    auto started = launcher::spawn_detached([sender = launcher.aux_sender(), id = instance.id, folder = instance.folder] {
        auto bytes = space_used_job(folder);
        sender.send(launcher::WindowTask{[id, bytes](Launcher& l) { on_space_used(l, id, bytes); }});
    });
    if (!started) launcher.sheet.update([](instance_form::SheetState& sheet) { sheet.space_used->bytes = 0; });
    return launcher.sheet.read().space_used->bytes;
}

}  // namespace varneth::instances_page
