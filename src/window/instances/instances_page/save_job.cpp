// Save: the checks on the UI thread, the job that writes the instance, and the
// finishing step that shows the outcome.
#include <algorithm>
#include <system_error>

#include "base/text.hpp"
#include "game/instances/create.hpp"
#include "game/instances/edit.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/loaders/loader_versions.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/threads.hpp"

namespace varneth::instances_page {

namespace {

namespace form_ns = instance_form;
namespace fs = std::filesystem;

// What one Save hands to the background.
struct InstanceSaveRequest {
    std::optional<std::string> editing;
    std::string name;
    instances::EditorRecord record;
    std::optional<std::string> copy_from;
    // A new Minecraft: Java Edition instance: its version and loader (with an empty
    // version when the newest stable one is meant).
    std::optional<std::string> minecraft;
    std::optional<instances::Loader> loader;
    // The picture: keep (none), remove (an empty value).
    std::optional<std::optional<std::string>> picture_change;
    std::optional<std::string> varneth_version;
    instances::Channel channel = instances::Channel::Stable;
    // The release about to be installed for it: accepted as its version before it is.
    std::optional<std::string> install_tag;
};

struct SaveOutcome {
    Result<instances::Instance> saved = fail("");
    // What failed, in the player's words (a key of the tables), with the service's own
    // text in `saved`'s error as its details, since a file's error alone doesn't say
    // what was saved; empty when that error is the window's own sentence already.
    std::string_view failed_step;
    // The id of an instance this save made, also when a later step failed.
    std::optional<std::string> created;
};


}  // namespace

namespace {

// A loader whose version is left empty ("the newest stable one") gets that version
// from the loader's service; any other choice comes back as it is, without a request.
Result<std::optional<instances::Loader>> pin_newest_loader_version(std::optional<std::string> const& minecraft,
                                                                   std::optional<instances::Loader> loader) {
    if (!minecraft || !loader || !loader->version.empty()) return loader;
    // No requested version asks for the newest stable one; an empty text would ask for
    // a version of that name, which no loader has.
    auto resolved = loaders::resolve_loader_version(loaders::loader_name(loader->kind), *minecraft, std::nullopt,
                                                    loaders::loader_fetcher(),
                                                    loaders::forge_install::standard_loader_hosts());
    if (!resolved) return fail(resolved.error());
    return std::optional<instances::Loader>(std::move(*resolved));
}

// A new Minecraft: Java Edition instance with its loader: the loader's version is
// settled before anything is made, so a loader that can't be had makes nothing.
// `made_now` runs once the instance exists.
Result<instances::Instance> create_java_instance(std::string const& name, std::string const& minecraft,
                                                 std::optional<instances::Loader> const& loader,
                                                 std::function<void()> const& made_now) {
    auto pinned = TRY(pin_newest_loader_version(minecraft, loader));
    auto made = TRY(instances::create_instance_in_roots(name, minecraft));
    made_now();
    if (!pinned) return made;
    return instances::set_instance_loader(made.id, std::move(*pinned));
}

// The save's steps on the worker. A wait for another program's lock may be stopped
// through `stop` until the save changes anything; `made_now` runs once a new instance
// exists, from when on the save finishes rather than leave it half made.
SaveOutcome save_instance_job(InstanceSaveRequest const& request, std::stop_token const& stop,
                              std::function<void()> const& made_now) {
    SaveOutcome outcome;
    std::string id;
    if (request.editing) {
        id = *request.editing;
    } else {
        if (request.name.empty()) {
            outcome.saved = fail(std::string(i18n::tr("An instance needs a name.")));
            return outcome;
        }
        // A taken name, in any case, is refused before a loader's service is asked for a version.
        auto names = instances::all_instances();
        if (std::any_of(names.begin(), names.end(), [&](instances::Instance const& instance) {
                return base::equal_ignoring_ascii_case(instance.name, request.name);
            })) {
            outcome.saved = fail(instances::instance_name_taken_error(request.name));
            return outcome;
        }
        Result<instances::Instance> made = fail("");
        if (request.minecraft) {
            made = create_java_instance(request.name, *request.minecraft, request.loader, made_now);
        } else {
            std::optional<std::string_view> source, version;
            if (request.copy_from) source = *request.copy_from;
            if (request.varneth_version) version = *request.varneth_version;
            std::optional<std::string_view> kept;
            if (request.install_tag) kept = *request.install_tag;
            made = instances::create_instance_with_version(request.name, source, version, request.channel, kept);
            if (made) made_now();
        }
        if (!made) {
            // A name the store finds taken is said in the store's sentence, as the check
            // above says it.
            if (made.error() != instances::instance_name_taken_error(request.name)) {
                outcome.failed_step = i18n::tr_key("Couldn't create the instance.");
            }
            outcome.saved = fail(made.error());
            return outcome;
        }
        id = made->id;
        outcome.created = id;
        if (!request.minecraft && request.loader) {
            if (auto set = instances::set_instance_loader(id, *request.loader); !set) {
                outcome.saved = fail(set.error());
                outcome.failed_step = i18n::tr_key("The instance was made, but its loader couldn't be set.");
                return outcome;
            }
        }
    }
    auto record = request.record;
    if (!request.editing) {
        // The new record keeps what its creation wrote; only the face is the form's.
        record.game.reset();
        record.version_section = false;
        record.java_section = false;
    }
    std::optional<fs::path> folder;
    if (request.picture_change) {
        auto found = instances::find_instance(id);
        if (!found) {
            outcome.saved = fail(found.error());
            outcome.failed_step = i18n::tr_key("Couldn't save the instance.");
            return outcome;
        }
        folder = found->folder;
    }
    // Under the store's lock, before the record is written: an edit cancelled while the
    // lock was being taken writes nothing after all (a new instance, made already, is
    // finished), and a picture that can't be written leaves the record as it was.
    bool picture_failed = false;
    bool stopped = false;
    record.beside = [&]() -> Result<void> {
        if (request.editing && stop.stop_requested()) {
            stopped = true;
            return fail("");
        }
        if (!folder) return {};
        std::optional<std::string_view> bytes;
        if (*request.picture_change) bytes = **request.picture_change;
        auto written = write_instance_picture(*folder, bytes);
        picture_failed = !written;
        return written;
    };
    auto saved = instances::save_instance_editor(id, record);
    if (!saved) {
        outcome.saved = fail(saved.error());
        if (!stopped) {
            outcome.failed_step = picture_failed ? i18n::tr_key("Couldn't save the instance's picture.")
                                                 : i18n::tr_key("Couldn't save the instance.");
        }
        return outcome;
    }
    outcome.saved = std::move(*saved);
    return outcome;
}

void on_instance_saved(InstancesParts& parts, JobWindow const& window, std::stop_source const& job, bool is_edit,
                       SaveOutcome outcome, std::optional<release_selection::ReleaseRecord> const& install,
                       std::optional<std::optional<std::string>> const& picture_change) {
    // The save ran to its end: its result is applied even when the form was closed
    // meanwhile (its controls refuse that while it is busy, but removing the instance
    // does not). Only the form that is still waiting for this save takes its part; one
    // whose Cancel stopped it closes, saved or not.
    auto const& current = parts.form.read();
    bool waiting = current && current->saving && current->job == job;
    if (waiting && current->cancelled) {
        parts.form.update([](std::optional<form_ns::InstanceForm>& closed) { closed.reset(); });
        waiting = false;
    }
    auto update_form = [&](auto change) {
        parts.form.update([&](std::optional<form_ns::InstanceForm>& open) { change(*open); });
    };
    if (!outcome.saved) {
        window.read_installed_versions();
        if (waiting) {
            update_form([&](form_ns::InstanceForm& form) {
                form.saving.leave();
                form.waiting.reset();
                if (outcome.failed_step.empty()) {
                    form.show_error(outcome.saved.error());
                } else {
                    form.show_error(std::string(i18n::tr(outcome.failed_step)), outcome.saved.error());
                }
                // The instance exists now: the form goes on as its edit, so Save isn't
                // refused by the name check of a new instance forever.
                if (outcome.created) form.editing = outcome.created;
            });
        }
        if (outcome.created) window.read_instances();
        parts.page.redraw();
        return;
    }
    auto const& saved = *outcome.saved;
    glass_toast::show(i18n::tr_with(is_edit ? "Saved {name}" : "Created {name}", {{"name", saved.name}}), parts.page.now());
    window.read_instances();
    window.select_instance(saved);
    // The badges read the saved picture again.
    window.forget_icons();
    window.read_installed_versions();
    window.refresh_selected_version();
    bool stays = false;
    if (waiting) {
        update_form([&](form_ns::InstanceForm& form) {
            form.saving.leave();
            form.waiting.reset();
            form.error.reset();
            // The picture saved goes back to keep; one picked while the save ran stays.
            auto const* picked = std::get_if<form_ns::picture::New>(&form.picture);
            bool same_picture = picture_change && (*picture_change ? picked && picked->bytes &&
                                                           std::string_view(reinterpret_cast<char const*>(picked->bytes->data()),
                                                                            picked->bytes->size()) == **picture_change
                                                     : std::holds_alternative<form_ns::picture::Remove>(form.picture));
            if (same_picture) form.picture = form_ns::picture::Keep{};
            if (is_edit) {
                // The fields show the record as saved, so what the store normalised (a
                // trimmed group, a reordered environment) no longer counts as a change.
                form.shown = saved;
                form.memory.reset();
            }
        });
        if (is_edit) {
            parts.fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InstanceName).set_text(saved.name); });
            parts.fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InstanceGroup).set_text(saved.group.value_or("")); });
            if (saved.java) {
                parts.fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::JavaArguments).set_text(saved.java->jvm_args); });
                parts.fields.update([&](line_edit::TextFields& text_fields) {
                    text_fields.by_id(line_edit::Field::Memory).set_text(saved.java->memory_mb ? std::to_string(*saved.java->memory_mb) : "");
                });
                auto const& size = saved.java->window;
                parts.fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::WindowWidth).set_text(size ? std::to_string(size->first) : ""); });
                parts.fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::WindowHeight).set_text(size ? std::to_string(size->second) : ""); });
            }
            if (parts.sheet.read().launch_panel && parts.sheet.read().launch_panel->instance == saved.id) {
                // The environment as the store writes it back ("B=1 A=2" becomes "A=2 B=1").
                parts.fields.update([&](line_edit::TextFields& fields) { fill_launch_fields(fields, saved.launch); });
                parts.sheet.update([&](instance_form::SheetState& sheet) { sheet.launch_panel->switches.reset(); });
            }
            auto changes = unsaved_sections(parts.reads());
            stays = std::any_of(changes.begin(), changes.end(), [](bool changed) { return changed; });
        }
        if (!stays) parts.form.update([](std::optional<form_ns::InstanceForm>& form) { form.reset(); });
    }
    if (install) window.queue_install(*install);
    if (saved.kind == instances::InstanceKind::Main || saved.kind == instances::InstanceKind::Folder) window.show_home();
    parts.page.redraw();
}

}  // namespace

void save_instance_form(InstancesParts parts, FormWindow const& window) {
    if (!parts.form.read() || parts.form.read()->saving) return;
    follow_edited_instance(parts);
    auto const& form = *parts.form.read();
    auto update_form = [&](auto change) {
        parts.form.update([&](std::optional<form_ns::InstanceForm>& open) { change(*open); });
    };
    auto show_error = [&](std::string sentence, std::string details = {}) {
        update_form([&](form_ns::InstanceForm& open) { open.show_error(std::move(sentence), std::move(details)); });
    };
    auto stop = [&](std::string_view message) { show_error(std::string(message)); };
    std::optional<instances::Instance> entry;
    if (form.editing) {
        entry = listed_instance(parts.shared, *form.editing);
        auto changes = unsaved_sections(parts.reads());
        if (entry && std::none_of(changes.begin(), changes.end(), [](bool changed) { return changed; })) return;
    }
    InstanceSaveRequest request;
    if (entry) {
        auto launch = launch_from_fields(parts.sheet.read(), parts.fields.read(), *entry);
        if (!launch) return show_error(std::string(i18n::tr(k_environment_sentence)), launch.error());
        request.record.launch = std::move(*launch);
        // The save writes what differs from the record the form shows, so another
        // program's change to a field left alone here is not undone.
        request.record.shown = *entry;
    }
    request.editing = form.editing;
    auto selected = parts.shared.settings.instance.value_or(std::string(instances::k_main_id));
    if (form.copy_from_selected && listed_instance(parts.shared, selected)) request.copy_from = selected;
    auto name = std::string(base::trim_white_space(parts.fields.read().text(line_edit::Field::InstanceName)));
    auto& record = request.record;
    record.group = parts.fields.read().text(line_edit::Field::InstanceGroup);
    record.jvm_args = std::string(base::trim_white_space(parts.fields.read().text(line_edit::Field::JavaArguments)));
    auto size = form_ns::parse_window_size(parts.fields.read().text(line_edit::Field::WindowWidth),
                                           parts.fields.read().text(line_edit::Field::WindowHeight));
    if (size.kind == form_ns::WindowSize::Kind::Error) {
        return stop(i18n::tr("Window size: enter both width and height as positive whole numbers, or leave both empty."));
    }
    if (size.kind == form_ns::WindowSize::Kind::Size) record.window = std::pair(size.width, size.height);
    bool java_edit = entry && entry->java;
    if (java_edit) {
        auto java = form_java(parts.reads(), *entry);
        if (java && (java->minecraft != entry->java->minecraft || java->loader != entry->java->loader)) {
            record.game = instances::GameChoice{java->minecraft, java->loader};
        } else if (!java) {
            record.game = instances::GameChoice{};
        }
        record.java_section = true;
        if (parts.instances_state.read().memory_shown_for == form.editing) {
            auto memory = form_ns::parse_memory(parts.fields.read().text(line_edit::Field::Memory));
            if (memory.kind == form_ns::Memory::Kind::Invalid) {
                return stop(i18n::tr("Maximum memory: enter a whole number of MB, or leave it empty for the default."));
            }
            record.memory_mb = memory.kind == form_ns::Memory::Kind::Megabytes ? memory.megabytes : 4096;
        } else {
            record.memory_mb = form.memory;
        }
    }
    record.icon = form.icon;
    request.varneth_version = form.version;
    request.channel = form.channel;
    if (entry && !entry->java) {
        record.version_section = true;
        record.version = form.version;
        record.channel = request.channel;
        record.kept_version = entry->version;
    }
    if (std::holds_alternative<form_ns::picture::Remove>(form.picture)) request.picture_change = std::optional<std::string>();
    if (auto const* picked = std::get_if<form_ns::picture::New>(&form.picture); picked && picked->bytes) {
        request.picture_change = std::string(picked->bytes->begin(), picked->bytes->end());
    }
    bool new_java = !form.editing && form.kind != form_ns::k_varneth;
    if (new_java) {
        auto version = form_ns::effective_minecraft(form, parts.instances_state.read().minecraft_versions);
        if (!version) return stop(i18n::tr("Mojang's version list isn't here yet."));
        request.minecraft = *version;
        if (form.kind == form_ns::k_modded) {
            request.loader = instances::Loader{form_ns::loader_kind(form.loader), form.game.loader_version.value_or("")};
        }
        if (name.empty()) name = form_ns::loader_label(form_ns::chosen_loader(form.kind, form.loader), *version);
    }
    // The release this save needs installed: the chosen one, else the newest one while
    // nothing is installed at all.
    std::optional<release_selection::ReleaseRecord> install;
    if (form.kind == form_ns::k_varneth && !java_edit) {
        std::optional<std::string> tag = form.version;
        auto release_tags = window.release_list_state == home_state::ReleaseList::Loaded ? form_ns::choosable_version_tags(parts.shared.releases, {})
                                                             : std::vector<std::string>{};
        if (!tag && form.channel == instances::Channel::Stable) {
            auto picks = form_ns::stable_channel_versions(release_tags);
            if (!picks.empty()) tag = picks.front().tag;
        }
        if (!tag && parts.shared.installed_versions.empty() && !release_tags.empty()) tag = release_tags.front();
        if (tag) {
            install = window.release_for_tag(*tag);
            bool queued = std::any_of(window.operations.waiting().begin(), window.operations.waiting().end(),
                                      [&](operation_queue::Operation const& operation) { return operation.tag() == *tag; }) ||
                          (window.operations.running() && *window.operations.running() == *tag);
            // A version on its way may be pinned before it is installed.
            if (install || queued) request.install_tag = *tag;
            if (queued) install.reset();
        }
        if (record.version_section && request.install_tag && record.version == request.install_tag) {
            record.kept_version = request.install_tag;
        }
    }
    std::stop_source job;
    update_form([&](form_ns::InstanceForm& open) {
        open.saving = window.jobs.join(long_jobs::Touches::DataFolder);
        open.error.reset();
        open.job = job;
        open.waiting.reset();
        open.cancelled = false;
    });
    request.name = name;
    record.name = name;
    bool is_edit = form.editing.has_value();
    auto picture_change = request.picture_change;
    auto started = launcher::spawn_detached([answer = window.answer, weak = WeakParts::of(parts), request = std::move(request),
                                             is_edit, install, picture_change, job]() mutable {
        auto outcome = [&] {
            // A wait for another launcher is told in the dialog, and stops on its Cancel
            // until a new instance exists; from then on the save only tells its waits.
            FormJobWaits waits(weak, answer, job, true);
            std::optional<FormJobWaits> finishing;
            return save_instance_job(request, job.get_token(), [&] { finishing.emplace(weak, answer, job, false); });
        }();
        answer([weak, outcome = std::move(outcome), is_edit, install, picture_change, job](JobWindow const& window) mutable {
            if (auto parts = weak.upgrade()) on_instance_saved(*parts, window, job, is_edit, std::move(outcome), install, picture_change);
        });
    });
    if (!started) {
        update_form([&](form_ns::InstanceForm& open) { open.saving.leave(); });
        show_error(std::string(i18n::tr(is_edit ? "Couldn't save the instance." : "Couldn't create the instance.")),
                   started.error());
    }
}

}  // namespace varneth::instances_page
