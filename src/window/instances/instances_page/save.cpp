// The change check (the form against the instance it edits), the Minecraft: Java
// Edition part a form would save, Escape and Cancel.
#include <algorithm>
#include <system_error>

#include "base/text.hpp"
#include "game/instances/create.hpp"
#include "game/instances/edit.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/loaders/loader_versions.hpp"
#include "game/versions/installed_versions.hpp"
#include "services/i18n/i18n.hpp"
#include "window/instances/instances_page/instances_page.hpp"

namespace varneth::instances_page {

namespace {

namespace form_ns = instance_form;
namespace fs = std::filesystem;

// Works out what an open instance form would change and decides from that whether it may close.
// The form, its text fields and the sheet are gathered into one editor form, which the store
// compares with the instance section by section. The resulting flags feed both the "Not saved yet"
// sentence and the question Escape asks before discarding. Saving relies on the same flags to skip
// a save without changes, and on the same Java part to choose the game it records, so the two must
// keep agreeing on how fields are read.
std::string trimmed(std::string_view text) { return std::string(base::trim_white_space(text)); }

}  // namespace

// Needs an open form. No value means the form asks for no Java part at all, which a save turns
// into an empty game choice.
std::optional<instances::JavaGame> form_java(FormReads const& reads, instances::Instance const& entry) {
    auto const& form = *reads.form;
    if (form.kind == form_ns::k_varneth) return std::nullopt;
    auto version = form_ns::effective_minecraft(form, reads.state.minecraft_versions);
    // Until a version can be told, the instance's own part is returned, so a version list still
    // loading doesn't count as a change.
    if (!version) return entry.java;
    // Starting from the instance's part carries over what isn't set here, such as its memory and
    // window size.
    instances::JavaGame java = entry.java.value_or(instances::JavaGame{});
    java.minecraft = *version;
    if (form.kind == form_ns::k_modded) {
        auto kind = form_ns::loader_kind(form.loader);
        // The same loader kind on the same game keeps its version unless one was chosen.
        bool same = entry.java && entry.java->loader && entry.java->loader->kind == kind &&
                    entry.java->minecraft == *version;
        // With nothing chosen, moving from 1.21.1 to another game leaves the version empty instead
        // of keeping a loader version picked for 1.21.1.
        auto chosen = form.game.loader_version.value_or(same ? entry.java->loader->version : "");
        java.loader = instances::Loader{kind, chosen};
    } else {
        // The copied part may still hold a loader, which an unmodded game must lose.
        java.loader.reset();
    }
    return java;
}

namespace {

instances::EditorForm editor_form(FormReads const& reads, instances::Instance const& entry) {
    auto const& form = *reads.form;
    instances::EditorForm texts;
    // Trimmed as the save trims it, so stray spaces around a name aren't reported as a change. The
    // group is passed on untrimmed in both places.
    texts.name = trimmed(reads.fields.text(line_edit::Field::InstanceName));
    texts.group = reads.fields.text(line_edit::Field::InstanceGroup);
    texts.icon = form.icon;
    // Removing counts only while there is a picture to remove.
    std::error_code no_picture;
    texts.new_picture = std::holds_alternative<form_ns::picture::New>(form.picture) ||
                        (std::holds_alternative<form_ns::picture::Remove>(form.picture) &&
                         fs::exists(entry.folder / "icon.png", no_picture));
    texts.java = form_java(reads, entry);
    texts.launch = launch_texts_draft(reads.sheet, reads.fields, entry);
    if (!entry.java) {
        texts.version = std::pair(form.version, form.channel);
    }
    if (entry.java) {
        texts.jvm_args = trimmed(reads.fields.text(line_edit::Field::JavaArguments));
        texts.width = trimmed(reads.fields.text(line_edit::Field::WindowWidth));
        texts.height = trimmed(reads.fields.text(line_edit::Field::WindowHeight));
        // The memory field speaks for this instance only once it has been filled for it. Before
        // that, its text may belong to another one, and the form's own number is used if there is
        // one.
        if (reads.state.memory_shown_for == form.editing) {
            // What Save writes: an empty field is the default 4096.
            auto memory = form_ns::parse_memory(reads.fields.text(line_edit::Field::Memory));
            texts.memory = memory.kind == form_ns::Memory::Kind::Invalid ? instances::EditorForm::Memory::Unreadable
                                                                         : instances::EditorForm::Memory::Number;
            // Unreadable text gets 4096 here too; the mark set above is what tells it from a real
            // number.
            texts.memory_mb = memory.kind == form_ns::Memory::Kind::Megabytes ? memory.megabytes : 4096;
        } else if (form.memory) {
            texts.memory = instances::EditorForm::Memory::Number;
            texts.memory_mb = *form.memory;
        }
    }
    return texts;
}

}  // namespace

// Nothing counts as unsaved without a form, for a new instance, or when the edited instance can't
// be found.
std::array<bool, 4> unsaved_sections(FormReads const& reads) {
    if (!reads.form || !reads.form->editing) return {};
    auto entry = edited_instance(reads.shared, reads.form);
    if (!entry) return {};
    return instances::editor_changed_sections(editor_form(reads, *entry), *entry);
}

std::string unsaved_sentence(FormReads const& reads) {
    // The order has to match the flags, since they share an index: flags 0 and 2 give "General,
    // Launch".
    static constexpr std::array<std::string_view, 4> k_sections{i18n::tr_key("General"), i18n::tr_key("Installation"),
                                                                i18n::tr_key("Launch"), i18n::tr_key("Launch commands")};
    auto changes = unsaved_sections(reads);
    std::string list;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (!changes[i]) continue;
        if (!list.empty()) list += ", ";
        list += std::string(i18n::tr(k_sections[i]));
    }
    if (list.empty()) return {};
    return i18n::tr_with("Not saved yet: {sections}.", {{"sections", list}});
}

// Each call undoes one layer: the version menu, then the discard question, then the form. False
// means there was nothing to act on, or a save is running and the form has to stay.
bool escape_instance_form(InstancesParts parts) {
    if (!parts.form.read() || parts.form.read()->saving) return false;
    // The open version menu closes first, and its button has the focus again.
    if (parts.instances_state.read().version_menu_open) {
        parts.instances_state.update([](instance_form::InstancesState& state) { state.version_menu_open = false; });
        return true;
    }
    bool confirming = parts.form.read()->confirm_discard;
    auto changes = unsaved_sections(parts.reads());
    bool unsaved = std::any_of(changes.begin(), changes.end(), [](bool changed) { return changed; });
    parts.form.update([&](std::optional<form_ns::InstanceForm>& form) {
        // Escape on the question takes it back and keeps the edits, so pressing it repeatedly
        // never discards them.
        if (confirming) {
            form->confirm_discard = false;
        } else if (unsaved) {
            form->confirm_discard = true;
        } else {
            form.reset();
        }
    });
    return true;
}

// Closes without asking about unsaved changes. During a save it does nothing, because the
// finishing step still has to report to this form.
void close_instance_form(instance_form::FormEntity& form) {
    if (form.read() && !form.read()->saving) {
        form.update([](std::optional<form_ns::InstanceForm>& open) { open.reset(); });
    }
}

}  // namespace varneth::instances_page
