// Opening the form, its choices and the name it suggests, and the two lists fetched
// for it in the background.
#include <algorithm>
#include <array>
#include <utility>

#include "base/text.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/instances/versions.hpp"
#include "game/loaders/loader_versions.hpp"
#include "game/minecraft/version_list.hpp"
#include "services/i18n/i18n.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/threads.hpp"

namespace varneth::instances_page {

namespace {

namespace form_ns = instance_form;

// Fills, changes and refreshes the state behind the instance form: its text fields, its choices of
// game and loader, and the lists those choices pick from. Opening writes a record into the form
// and keeps it as a snapshot, which is later compared with the listed record so that outside
// changes reach only the parts left untouched. Choices pass through one helper that drops an
// outdated loader version and keeps a suggested name up to date. The lists are marked as loading
// before a worker starts, and the answers return as window tasks through weak handles.
std::vector<std::string> instance_names(shared_state::Shared const& shared) {
    std::vector<std::string> names;
    for (auto const& instance : shared.instances) names.push_back(instance.name);
    return names;
}

void set_field(InstancesParts& parts, line_edit::Field id, std::string text) {
    parts.fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(id).set_text(std::move(text)); });
}

// What the Java arguments, window size and memory fields show for an instance, in
// `k_java_fields`' order (all empty for a Varneth instance).
std::array<std::string, 4> java_texts(instances::Instance const& instance) {
    std::array<std::string, 4> texts;
    if (!instance.java) return texts;
    auto const& java = *instance.java;
    texts[0] = java.jvm_args;
    // Width and height are present together or not at all: a window of 854 by 480 gives "854" at
    // index 1 and "480" at index 2.
    if (java.window) {
        texts[1] = std::to_string(java.window->first);
        texts[2] = std::to_string(java.window->second);
    }
    if (java.memory_mb) texts[3] = std::to_string(*java.memory_mb);
    return texts;
}
// The order must match the indexes java_texts fills (arguments, width, height, memory), because
// opening and following pair the two arrays by position.
constexpr std::array<line_edit::Field, 4> k_java_fields{line_edit::Field::JavaArguments, line_edit::Field::WindowWidth, line_edit::Field::WindowHeight, line_edit::Field::Memory};

// The form's choices as the instance sets them: its icon, version, channel and game.
void show_choices(form_ns::InstanceForm& form, instances::Instance const& instance) {
    form.icon = instance.icon;
    form.version = instance.version;
    form.channel = instance.channel;
    // The game choices are first set to those of a Varneth instance, so nothing stays from what
    // the form held before. A Java instance then overwrites them: with a loader it is modded,
    // without one vanilla, and only a loader changes the code from 0.
    form.game.minecraft.reset();
    form.kind = form_ns::k_varneth;
    form.loader = 0;
    if (instance.java) {
        form.game.minecraft = instance.java->minecraft;
        form.kind = instance.java->loader ? form_ns::k_modded : form_ns::k_vanilla;
        if (instance.java->loader) form.loader = form_ns::loader_code(instance.java->loader->kind);
    }
}

// Runs a choice: the loader version goes when (version, loader) changes, and the name
// field follows the suggestion unless the user typed a name of their own.
template <class F>
void choose(InstancesParts& parts, F change) {
    // Without an open form there is no choice to change, and opening one fills the name field afresh.
    if (!parts.form.read()) return;
    // The suggestion has to be taken before the change; afterwards there is no telling whether the
    // field still holds the old one.
    auto before = suggested_instance_name(parts.shared, parts.form.read(), parts.instances_state.read());
    bool editing = parts.form.update([&](std::optional<form_ns::InstanceForm>& open) {
        auto& form = *open;
        // A loader version belongs to one pair of Minecraft version and loader. The pair is copied
        // before the change and compared after it, so a change to anything else, such as the
        // snapshot switch, keeps the picked loader version.
        auto key = std::pair(form.game.minecraft, form.loader);
        change(form);
        if (std::pair(form.game.minecraft, form.loader) != key) form.game.loader_version.reset();
        return form.editing.has_value();
    });
    // An instance being edited keeps its name, whatever is chosen.
    if (editing) return;
    auto typed = parts.fields.read().text(line_edit::Field::InstanceName);
    // With "My Varneth" suggested and still in the field, a change of kind puts the new suggestion
    // there, while a typed "Castle" stays. If there is no suggestion yet, the field is emptied,
    // and on_minecraft_versions can fill it later.
    if (typed.empty() || (before && typed == *before)) {
        set_field(parts, line_edit::Field::InstanceName, suggested_instance_name(parts.shared, parts.form.read(), parts.instances_state.read()).value_or(""));
    }
}

}  // namespace

WeakParts WeakParts::of(InstancesParts const& parts) {
    // The entities become weak handles, but the shared state is kept as a plain pointer, so it
    // must outlive every WeakParts made here.
    return {&parts.shared,          parts.form.downgrade(), parts.instances_state.downgrade(), parts.sheet.downgrade(),
            parts.fields.downgrade(), parts.page,           parts.instances_written,           parts.take_memory_field};
}

// Gives back all the parts or none: if one entity is gone, the caller gets nullopt and drops its
// answer.
std::optional<InstancesParts> WeakParts::upgrade() const {
    auto open = form.upgrade();
    auto state = instances_state.upgrade();
    auto shown = sheet.upgrade();
    auto texts = fields.upgrade();
    if (!open || !state || !shown || !texts) return std::nullopt;
    return InstancesParts{*shared, *open, *state, *shown, *texts, page, instances_written, take_memory_field};
}

// Builds a base name from the kind and makes it unique among the listed instances' names. There is
// no suggestion without an open form, nor for a Minecraft kind while effective_minecraft yields no
// version.
std::optional<std::string> suggested_instance_name(shared_state::Shared const& shared,
                                                   std::optional<form_ns::InstanceForm> const& open,
                                                   instance_form::InstancesState const& state) {
    if (!open) return std::nullopt;
    auto const& form = *open;
    std::string base;
    if (form.kind == form_ns::k_varneth) {
        base = std::string(i18n::tr("My Varneth"));
    } else {
        auto version = form_ns::effective_minecraft(form, state.minecraft_versions);
        if (!version) return std::nullopt;
        base = form_ns::loader_label(form_ns::chosen_loader(form.kind, form.loader), *version);
    }
    return form_ns::unique_instance_name(base, instance_names(shared));
}

// Given an instance, opens the form to edit it; given nullopt, opens one for a new instance. An
// open form is replaced, with its choices and its loader list.
void open_instance_form(InstancesParts parts, std::optional<instances::Instance> const& asked) {
    auto instance = asked;
    // The memory field becomes the form's draft. What was typed into Home's memory field was left
    // for the form: it counts, and the form opens on the record as that saved it.
    if (auto typed_for = parts.take_memory_field()) {
        if (instance && instance->id == *typed_for) {
            // The asked record may be older than the list, so it is looked up again by id. For a
            // new form or another instance the asked value stands.
            for (auto const& listed : parts.shared.instances) {
                if (listed.id == *typed_for) instance = listed;
            }
        }
    }
    form_ns::InstanceForm form;
    set_field(parts, line_edit::Field::InstanceName, instance ? instance->name : "");
    set_field(parts, line_edit::Field::InstanceGroup, instance ? instance->group.value_or("") : "");
    // A new form gets four empty texts, which clear what an earlier form left in these fields.
    auto texts = instance ? java_texts(*instance) : std::array<std::string, 4>{};
    for (std::size_t i = 0; i < texts.size(); ++i) set_field(parts, k_java_fields[i], texts[i]);
    parts.instances_state.update([](instance_form::InstancesState& state) { state.memory_shown_for.reset(); });
    // The launch commands are read again from the record the form opens on.
    parts.sheet.update([&](instance_form::SheetState& sheet) { sheet.launch_panel.reset(); });
    parts.instances_state.update([](instance_form::InstancesState& state) { state.version_menu_open = false; });
    if (instance) {
        // The id marks the form as an edit and so turns name suggestions off; the copy in shown is
        // the baseline follow_edited_instance compares with.
        form.editing = instance->id;
        form.shown = *instance;
        show_choices(form, *instance);
    }
    parts.form.update([&](std::optional<form_ns::InstanceForm>& open) { open = std::move(form); });
    // A search typed into an earlier form would hide this form's versions.
    set_field(parts, line_edit::Field::VersionSearch, "");
    parts.fields.update([](line_edit::TextFields& fields) { fields.pending_focus = line_edit::Field::InstanceName; });
    // This has to come after the form is stored, because the suggestion is worked out from the
    // stored form.
    if (!instance) set_field(parts, line_edit::Field::InstanceName, suggested_instance_name(parts.shared, parts.form.read(), parts.instances_state.read()).value_or(""));
    parts.page.redraw();
}

// Merges a changed record into the open form by comparing three values: the record as shown, the
// record now, and what the form holds. If the name was "Castle" and is now "Keep", a field still
// reading "Castle" becomes "Keep", while one reading "Fort" is left as typed.
void follow_edited_instance(InstancesParts parts) {
    auto const& open = parts.form.read();
    if (!open || !open->editing) return;
    std::optional<instances::Instance> now;
    for (auto const& listed : parts.shared.instances) {
        if (listed.id == *open->editing) now = listed;
    }
    // Ends when the instance is no longer listed or its record is unchanged, so repeated calls
    // leave the form alone.
    if (!now || !open->shown || *open->shown == *now) return;
    auto const was = *open->shown;
    auto follow = [&](line_edit::Field id, std::string const& old_text, std::string const& new_text) {
        parts.fields.update([&](line_edit::TextFields& fields) {
            auto& field = fields.by_id(id);
            // The second test leaves a field alone when its own value is the same in both records,
            // though another part of the record changed.
            if (field.text == old_text && old_text != new_text) field.set_text(new_text);
        });
    };
    follow(line_edit::Field::InstanceName, was.name, now->name);
    follow(line_edit::Field::InstanceGroup, was.group.value_or(""), now->group.value_or(""));
    auto old_texts = java_texts(was), new_texts = java_texts(*now);
    for (std::size_t i = 0; i < old_texts.size(); ++i) follow(k_java_fields[i], old_texts[i], new_texts[i]);
    // The launch fields are compared only while the launch panel belongs to this instance. The
    // environment is compared in its formatted form, since the field holds text.
    if (parts.sheet.read().launch_panel && parts.sheet.read().launch_panel->instance == now->id) {
        follow(line_edit::Field::PreLaunch, was.launch.pre_launch, now->launch.pre_launch);
        follow(line_edit::Field::Wrapper, was.launch.wrapper, now->launch.wrapper);
        follow(line_edit::Field::Environment, instances::format_launch_env(was.launch.env), instances::format_launch_env(now->launch.env));
        follow(line_edit::Field::PostExit, was.launch.post_exit, now->launch.post_exit);
    }
    // The choices follow the same way, each part while it is still as it was shown.
    form_ns::InstanceForm as_was, as_now;
    // Both records go through show_choices into scratch forms, so old and new are compared in the
    // form's own terms, such as the derived kind and the loader code.
    show_choices(as_was, was);
    show_choices(as_now, *now);
    parts.form.update([&](std::optional<form_ns::InstanceForm>& edited) {
        auto& form = *edited;
        // Equal icons are not enough: set_icon_choice replaces Keep, so picking the very icon
        // already shown still counts as a choice and is kept.
        if (form.icon == as_was.icon && std::holds_alternative<form_ns::picture::Keep>(form.picture)) form.icon = as_now.icon;
        // Version and channel follow as a pair. If either was changed in the form, both stay, so a
        // chosen version isn't joined to a channel from the new record.
        if (form.version == as_was.version && form.channel == as_was.channel) {
            form.version = as_now.version;
            form.channel = as_now.channel;
        }
        // Kind, loader and Minecraft version follow together for the same reason: one of them
        // taken alone could give a combination that neither the user nor the record holds.
        if (form.kind == as_was.kind && form.loader == as_was.loader && form.game.minecraft == as_was.game.minecraft) {
            form.kind = as_now.kind;
            form.loader = as_now.loader;
            form.game.minecraft = as_now.game.minecraft;
        }
        // The new record becomes the baseline even where the form kept its own value. With a name
        // shown as A, typed as C and now B, a later change to D finds C unequal to B and leaves it
        // again.
        form.shown = *now;
    });
}

// A copy is a new-instance form with a flag, not an edit, so editing stays unset. If the selected
// instance isn't listed, no form opens.
void open_copy_form(InstancesParts parts) {
    auto id = parts.shared.settings.instance.value_or(std::string(instances::k_main_id));
    auto found = std::find_if(parts.shared.instances.begin(), parts.shared.instances.end(),
                              [&](instances::Instance const& instance) { return instance.id == id; });
    if (found == parts.shared.instances.end()) return;
    // The name is copied out first, because opening the form calls take_memory_field, which may
    // change the list this iterator points into.
    auto name = found->name;
    open_instance_form(parts, std::nullopt);
    // Must follow the opening, which writes a suggestion into the same field; "Castle" becomes
    // "Castle copy".
    set_field(parts, line_edit::Field::InstanceName, name + " copy");
    parts.form.update([](std::optional<form_ns::InstanceForm>& form) { form->copy_from_selected = true; });
}

// The choice is applied first because both requests below depend on the form. Varneth needs no
// list, vanilla the Minecraft versions, and modded the loader versions as well; if no Minecraft
// version is known yet, the loader request returns and on_minecraft_versions makes it again.
void set_instance_kind(InstancesParts parts, form_ns::InstanceKind kind) {
    choose(parts, [&](form_ns::InstanceForm& form) { form.kind = kind; });
    if (parts.form.read() && kind != form_ns::k_varneth) ensure_minecraft_versions(parts);
    if (parts.form.read() && kind == form_ns::k_modded) ensure_loader_versions(parts);
}

// Another loader changes the pair choose watches, so the picked loader version goes and the list
// for the new pair is requested.
void choose_loader(InstancesParts parts, std::uint8_t loader) {
    choose(parts, [&](form_ns::InstanceForm& form) { form.loader = loader; });
    ensure_loader_versions(parts);
}

// With nullopt the pick is cleared, and effective_minecraft decides which version counts.
void choose_minecraft_version(InstancesParts parts, std::optional<std::string> minecraft) {
    choose(parts, [&](form_ns::InstanceForm& form) { form.game.minecraft = std::move(minecraft); });
    ensure_loader_versions(parts);
}

// The value set here survives choose, because neither the Minecraft version nor the loader
// changes.
void choose_loader_version(InstancesParts parts, std::optional<std::string> version) {
    choose(parts, [&](form_ns::InstanceForm& form) { form.game.loader_version = std::move(version); });
}

void toggle_show_snapshots(InstancesParts parts) {
    choose(parts, [](form_ns::InstanceForm& form) { form.game.show_snapshots = !form.game.show_snapshots; });
}

void toggle_show_old(InstancesParts parts) {
    choose(parts, [](form_ns::InstanceForm& form) { form.game.show_old = !form.game.show_old; });
}

// Choosing an icon, or none, also sets the picture to Remove and drops the form's logo. Without an
// open form nothing happens.
void set_icon_choice(form_ns::FormEntity& form, std::optional<instances::InstanceIcon> icon) {
    form.update([&](std::optional<form_ns::InstanceForm>& open) {
        if (!open) return;
        open->icon = std::move(icon);
        open->picture = form_ns::picture::Remove{};
        open->logo.reset();
    });
}

namespace {

// Mojang's version list, fetched on a worker.
form_ns::MinecraftVersions minecraft_versions_job() {
    auto fetched = minecraft::fetch_minecraft_versions();
    if (!fetched) return form_ns::minecraft_versions::Failed{fetched.error()};
    // The list sits behind a shared pointer to const, so copies of this state share one list
    // instead of duplicating it.
    return form_ns::minecraft_versions::Loaded{std::make_shared<minecraft::VersionManifest const>(std::move(*fetched))};
}

// The answer is stored first, whether loaded or failed, because the suggestion and the loader
// request below both read it from the state.
void on_minecraft_versions(InstancesParts& parts, form_ns::MinecraftVersions answer) {
    parts.instances_state.update([&](instance_form::InstancesState& state) { state.minecraft_versions = std::move(answer); });
    // The list's arrival fills only a name field left empty (white space counts as
    // empty), never the name of an edited instance.
    bool empty_name = base::trim_white_space(parts.fields.read().text(line_edit::Field::InstanceName)).empty();
    if (empty_name && (!parts.form.read() || !parts.form.read()->editing)) {
        set_field(parts, line_edit::Field::InstanceName, suggested_instance_name(parts.shared, parts.form.read(), parts.instances_state.read()).value_or(""));
    }
    // A modded form that had no version to ask with when it opened gets its loader list requested
    // now.
    ensure_loader_versions(parts);
    parts.page.redraw();
}

// The versions of one loader for one Minecraft version, fetched on a worker.
form_ns::LoaderVersions loader_versions_job(form_ns::LoaderKey const& key) {
    // The key holds the Minecraft version first and the loader code second.
    auto listed = loaders::loader_versions(form_ns::loader_kind(key.second), key.first, loaders::loader_fetcher(),
                                           loaders::forge_install::standard_loader_hosts());
    if (!listed) {
        // This case is recognised by its text alone, so the comparison holds only while
        // loader_versions reports it in the exact words of no_loader_text.
        bool no_loader = listed.error() == loaders::no_loader_text(form_ns::loader_kind(key.second), key.first);
        return form_ns::loader_versions::Failed{key, listed.error(), no_loader};
    }
    auto entries = std::make_shared<std::vector<form_ns::LoaderVersionEntry>>();
    for (auto const& entry : *listed) entries->push_back(form_ns::LoaderVersionEntry{entry.version, entry.stable});
    return form_ns::loader_versions::Loaded{key, std::move(entries)};
}

// A late answer for a pair the form no longer shows is dropped.
void on_loader_versions(form_ns::FormEntity& open, form_ns::LoaderKey const& key, form_ns::LoaderVersions answer) {
    open.update([&](std::optional<form_ns::InstanceForm>& form) {
        if (!form) return;
        // Suppose the list for 1.20.1 is loading and 1.21 is chosen: Loading then carries the new
        // key, and the answer for 1.20.1 finds no match.
        auto const* loading = std::get_if<form_ns::loader_versions::Loading>(&form->game.loader_version_list);
        if (loading && loading->key == key) form->game.loader_version_list = std::move(answer);
    });
}

}  // namespace

void ensure_minecraft_versions(InstancesParts parts) {
    // Only NotAsked goes on, so a running request isn't doubled, and a loaded or failed list isn't
    // asked for again from here. Loading is set before the worker starts for that reason.
    if (!std::holds_alternative<form_ns::minecraft_versions::NotAsked>(parts.instances_state.read().minecraft_versions)) return;
    parts.instances_state.update([](instance_form::InstancesState& state) { state.minecraft_versions = form_ns::minecraft_versions::Loading{}; });
    // The worker carries weak parts and they are upgraded only inside the window task, so a closed
    // window's answer is simply dropped.
    auto started = launcher::spawn_detached([sender = parts.page.aux, answer_to = WeakParts::of(parts)] {
        auto answer = minecraft_versions_job();
        sender.send(launcher::WindowTask{[answer_to, answer = std::move(answer)](launcher::Launcher&) mutable {
            if (auto parts = answer_to.upgrade()) on_minecraft_versions(*parts, std::move(answer));
        }});
    });
    // No worker means no answer, so Failed takes the place of Loading, which would otherwise stay
    // and block further requests.
    if (!started) {
        parts.instances_state.update([&](instance_form::InstancesState& state) {
            state.minecraft_versions = form_ns::minecraft_versions::Failed{started.error()};
        });
    }
}

// May be called after any change: it returns unless the form is modded, a Minecraft version is
// known and this pair's list hasn't been asked for.
void ensure_loader_versions(InstancesParts parts) {
    if (!parts.form.read() || parts.form.read()->kind != form_ns::k_modded) return;
    auto const& form = *parts.form.read();
    auto version = form_ns::effective_minecraft(form, parts.instances_state.read().minecraft_versions);
    if (!version) return;
    // The key is a copy shared by the Loading state, the worker and the answer, which is how
    // on_loader_versions matches them.
    form_ns::LoaderKey key{*version, form.loader};
    // A state holding this same key counts as asked, whatever became of the request; a state
    // without a key counts as not asked. A different key starts a new request.
    bool asked = std::visit(
        [&](auto const& state) {
            if constexpr (requires { state.key; }) {
                return state.key == key;
            } else {
                return false;
            }
        },
        form.game.loader_version_list);
    if (asked) return;
    auto set_list = [&](form_ns::LoaderVersions list) {
        // The form is dereferenced untested because the first line of this function has made sure
        // one is open.
        parts.form.update(
            [&](std::optional<form_ns::InstanceForm>& open) { open->game.loader_version_list = std::move(list); });
    };
    set_list(form_ns::loader_versions::Loading{key});
    auto started = launcher::spawn_detached([sender = parts.page.aux, form = parts.form.downgrade(), key] {
        auto answer = loader_versions_job(key);
        sender.send(launcher::WindowTask{[form, key, answer = std::move(answer)](launcher::Launcher&) mutable {
            if (auto open = form.upgrade()) on_loader_versions(*open, key, std::move(answer));
        }});
    });
    if (!started) set_list(form_ns::loader_versions::Failed{key, started.error()});
}

// An absent or unknown start value opens nothing.
void open_start_form(InstancesParts parts, std::optional<std::string> const& start_value) {
    if (!start_value) return;
    auto const& value = *start_value;
    if (value == "new-instance-varneth" || value == "new-instance-vanilla" || value == "new-instance") {
        open_instance_form(parts, std::nullopt);
        // Of the three values let in above, the plain "new-instance" is the one left over, and it
        // means modded.
        auto kind = value == "new-instance-varneth" ? form_ns::k_varneth
                    : value == "new-instance-vanilla" ? form_ns::k_vanilla
                                                       : form_ns::k_modded;
        // The kind is set after the form opens, so choose can update the name suggested on opening
        // and the needed lists are requested.
        set_instance_kind(parts, kind);
    } else if (value == "edit-instance") {
        auto id = parts.shared.settings.instance.value_or(std::string(instances::k_main_id));
        auto found = std::find_if(parts.shared.instances.begin(), parts.shared.instances.end(),
                                  [&](instances::Instance const& instance) { return instance.id == id; });
        // If the selected instance isn't listed there is nothing to edit, and a form for a new
        // instance opens instead.
        if (found == parts.shared.instances.end()) {
            open_instance_form(parts, std::nullopt);
        } else {
            open_instance_form(parts, *found);
        }
    }
}

}  // namespace varneth::instances_page
