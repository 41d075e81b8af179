/*
 * Saves an instance edited in a form, and tells which of the form's four sections differ from the
 * stored entry. Saving compares three states: the form's values are set against the snapshot in
 * `shown`, and those that differ go into the record `edit_instance` has just read, so a field
 * changed elsewhere meanwhile survives. Without a snapshot the given values are written
 * uncompared. Both functions trim stored arguments and count an unset memory as 4096, so they
 * agree on what is a change.
 */
#include "game/instances/editor.hpp"

#include <fmt/format.h>

#include "game/instances/create.hpp"

namespace varneth::instances {

namespace {

std::string jvm_args_trimmed(std::string_view text) {
    auto const* space = " \t\r\n\f\v";
    auto first = text.find_first_not_of(space);
    // Empty or blank text ends here, since `substr` would throw on `npos`. Otherwise "  -Xmx2G "
    // has `first` 2 and `last` 7, which gives 6 characters.
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

bool same_loader(std::optional<Loader> const& left, std::optional<Loader> const& right) {
    if (left.has_value() != right.has_value()) return false;
    // Past the first test both are set or both are empty, so an empty `left` means equal and
    // `right` can be read.
    return !left || (left->kind == right->kind && left->version == right->version);
}

}  // namespace

Result<Instance> save_instance_editor(std::string_view reference, EditorRecord const& record) {
    auto const& shown = record.shown;
    return edit_instance(reference, [&](Meta& meta) -> Result<void> {
        auto before = meta.version;
        // Only a game the editor changed comes in `game`, so it is set as it is.
        if (record.game) set_game_kind(meta, *record.game);
        if (!shown || record.name != shown->name) meta.name = record.name;
        if (!shown || record.group != shown->group.value_or("")) meta.group = record.group;
        if (!shown || record.icon != shown->icon) meta.icon = record.icon;
        if (record.launch) {
            if (shown) {
                apply_launch_change(meta.launch, launch_changes(shown->launch, *record.launch));
            } else {
                meta.launch = *record.launch;
            }
        }
        // Tested after the game is set: a switch to Varneth has just taken the Java part away, and
        // the form's Java fields are then dropped.
        if (meta.java && record.java_section) {
            // The Java part the editor showed; none when it made the instance a Java one.
            auto const* was = shown && shown->java ? &*shown->java : nullptr;
            auto jvm_args = jvm_args_trimmed(record.jvm_args);
            if (!was || jvm_args != jvm_args_trimmed(was->jvm_args)) meta.java->jvm_args = jvm_args;
            if (!was || record.window != was->window) meta.java->window = record.window;
            // A form still at 4096 leaves an unset memory unset, while 6144 is stored.
            if (record.memory_mb && (!was || *record.memory_mb != was->memory_mb.value_or(4096))) {
                meta.java->memory_mb = record.memory_mb;
            }
        }
        if (record.version_section) {
            if (!shown || record.version != shown->version) meta.version = record.version;
            if (!shown || record.channel != shown->channel) meta.channel = record.channel;
        }
        // `before` comes from the record, not from the snapshot, so an instance whose unchanged
        // version is no longer installed can still get a new name or icon.
        if (meta.version != before) {
            std::optional<std::string_view> version;
            if (meta.version) version = *meta.version;
            std::optional<std::string_view> kept;
            if (record.kept_version) kept = *record.kept_version;
            TRY(check_version_installed(version, kept));
        }
        // Last in the change, so a refused version keeps it from running, and its own failure
        // keeps the record unwritten.
        if (record.beside) TRY(record.beside());
        return {};
    });
}

std::array<bool, 4> editor_changed_sections(EditorForm const& form, Instance const& entry) {
    // In order: name, group and icon; game, version and channel; Java settings; launch options. An
    // entry without a Java part leaves the third false.
    std::array<bool, 4> changed{};
    bool same_face = form.name == entry.name && form.group == entry.group.value_or("") && form.icon == entry.icon;
    changed[0] = !same_face || form.new_picture;

    auto const& java = entry.java;
    if (form.java.has_value() != java.has_value()) {
        changed[1] = true;
    } else if (java && (form.java->minecraft != java->minecraft || !same_loader(form.java->loader, java->loader))) {
        changed[1] = true;
    } else if (form.version) {
        changed[1] = form.version->first != entry.version || form.version->second != entry.channel;
    }

    if (java) {
        // Compared as text: a stored 1280 by 720 gives "1280" and "720", no window gives two empty
        // texts, so filling one box already counts as a change.
        auto width = java->window ? fmt::format("{}", java->window->first) : std::string();
        auto height = java->window ? fmt::format("{}", java->window->second) : std::string();
        if (form.jvm_args != jvm_args_trimmed(java->jvm_args) || form.width != width || form.height != height) {
            changed[2] = true;
        } else if (form.memory == EditorForm::Memory::Unreadable) {
            changed[2] = true;
        } else if (form.memory == EditorForm::Memory::Number) {
            changed[2] = form.memory_mb != java->memory_mb.value_or(4096);
        }
    }

    if (form.launch) {
        auto const& launch = entry.launch;
        auto const& texts = *form.launch;
        if (texts.pre_launch != launch.pre_launch || texts.wrapper != launch.wrapper ||
            texts.post_exit != launch.post_exit || texts.env != format_launch_env(launch.env)) {
            changed[3] = true;
        } else if (texts.switches) {
            // The order must match the form's `switches`, since the arrays are compared place by
            // place.
            std::array<bool, 3> stored{launch.gamemode, launch.mangohud, launch.dedicated_gpu};
            changed[3] = *texts.switches != stored;
        }
    }
    return changed;
}

}  // namespace varneth::instances
