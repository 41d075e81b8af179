// The window's instance editor against the instance store: what its Save writes into
// one instance's record (`save_instance_editor`, one `edit_instance` under the lock:
// the record is read again there and only the fields the editor changed are written),
// and which of its sections differ from the stored instance (`editor_changed_sections`).
// Thread rule: `save_instance_editor` on any plain thread (it blocks on the store's
// lock); `editor_changed_sections` is a pure function.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "game/instances/edit.hpp"
#include "game/instances/instance.hpp"

namespace varneth::instances {

// What the editor hands over on Save.
struct EditorRecord {
    std::string name;
    // May be empty (the group is then removed).
    std::string group;
    std::optional<InstanceIcon> icon;
    // Absent: what the instance plays stays.
    std::optional<GameChoice> game;
    // Absent: the launch options stay.
    std::optional<Launch> launch;
    // The Java section's values, written only when `java_section` is set and the record
    // plays Minecraft: Java Edition after the game choice.
    bool java_section = false;
    std::string jvm_args;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> window;
    std::optional<std::uint32_t> memory_mb;
    // The version section's values, written only when `version_section` is set.
    bool version_section = false;
    std::optional<std::string> version;
    Channel channel = Channel::Stable;
    // The version the editor was opened with: accepted even when no longer installed.
    std::optional<std::string> kept_version;
    // The instance as the editor showed it: only the fields that differ from it are
    // written, so a field another program changed meanwhile (a rename on the command
    // line) stays as that program left it. None: every field is written (a new record).
    std::optional<Instance> shown;
    // What changes beside the record (the editor's picture), run under the store's lock
    // once the record's changes are made and before it is written: a save stopped while
    // it waits for the lock has changed nothing, and a failure here leaves the record
    // as it was.
    std::function<Result<void>()> beside;
};

Result<Instance> save_instance_editor(std::string_view reference, EditorRecord const& record);

// The editor's form as the change check reads it: its texts as typed.
struct EditorForm {
    std::string name;
    std::string group;
    std::optional<InstanceIcon> icon;
    bool new_picture = false;
    // The Minecraft: Java Edition part the form would save, or none for Varneth.
    std::optional<JavaGame> java;
    // Present when the form shows a version choice.
    std::optional<std::pair<std::optional<std::string>, Channel>> version;
    std::string jvm_args;
    std::string width;
    std::string height;
    // The memory field: no value (unchanged), a number, or text that isn't one.
    enum class Memory : std::uint8_t { Unchanged, Number, Unreadable };
    Memory memory = Memory::Unchanged;
    std::uint32_t memory_mb = 0;
    // The launch texts, when the form carries them.
    struct LaunchTexts {
        std::string pre_launch{};
        std::string wrapper{};
        std::string post_exit{};
        std::string env;
        // The three switches (GameMode, MangoHud, dedicated GPU), when carried.
        std::optional<std::array<bool, 3>> switches{};
    };
    std::optional<LaunchTexts> launch;
};

// Sections: 0 name, group and picture; 1 game; 2 Java settings; 3 launch options.
std::array<bool, 4> editor_changed_sections(EditorForm const& form, Instance const& entry);

}  // namespace varneth::instances
