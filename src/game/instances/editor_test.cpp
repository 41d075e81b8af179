// The instance editor's Save against the store, and its per-section change check.
#include "game/instances/editor.hpp"

#include <gtest/gtest.h>

#include "game/instances/create.hpp"
#include "game/instances/edit.hpp"
#include "game/instances/lookup.hpp"
#include "support/temp_root.hpp"

namespace varneth::instances {
namespace {

using testing::TempRoot;

// Fills in only what a save of name, group and picture needs. Both section flags stay false, and
// `game` and `launch` stay absent, so a save with this record leaves the Java settings, the
// version and the launch options alone. An instance without a group gives empty text, the editor's
// form for "no group". `shown` stays absent too, so these saves write their fields without
// comparing them first.
EditorRecord record_of(Instance const& instance) {
    EditorRecord record;
    record.name = instance.name;
    record.group = instance.group.value_or("");
    record.icon = instance.icon;
    return record;
}

// Three saves on one instance: set the Java values, switch to Varneth, switch back. In between
// `java` is empty on the saved instance, yet the arguments, memory and window must return with the
// next game choice.
TEST(InstanceEditor, SwitchingToVarnethAndBackKeepsTheJavaSettings) {
    TempRoot root;
    auto made = create_instance_in_roots("Survival", "1.21.1").value();
    auto record = record_of(made);
    record.java_section = true;
    // The spaces around the argument are there to be trimmed: the stored text must be exactly
    // "-XX:+UseZGC".
    record.jvm_args = "  -XX:+UseZGC ";
    record.window = std::pair(1280u, 720u);
    record.memory_mb = 6144;
    record.group = "  ";
    auto saved = save_instance_editor(made.id, record).value();
    ASSERT_TRUE(saved.java);
    EXPECT_EQ(saved.java->jvm_args, "-XX:+UseZGC");
    EXPECT_EQ(saved.java->memory_mb, 6144u);
    EXPECT_FALSE(saved.group) << "a group of spaces is removed";

    // Built without the Java section, so the settings expected at the end can only come from the
    // store, not from this record.
    auto plain = record_of(saved);
    // A default `GameChoice` picks Varneth, which is why the saved instance has no `java`.
    plain.game = GameChoice{};
    EXPECT_FALSE(save_instance_editor(made.id, plain).value().java);
    // The version differs from the 1.21.1 the instance was made with, so the check below tells the
    // new game choice from the settings that were brought back.
    plain.game = GameChoice{"1.21.4", Loader{LoaderKind::Fabric, "0.16.0"}};
    auto back = save_instance_editor(made.id, plain).value();
    ASSERT_TRUE(back.java);
    EXPECT_EQ(back.java->minecraft, "1.21.4");
    EXPECT_EQ(back.java->jvm_args, "-XX:+UseZGC");
    EXPECT_EQ(back.java->memory_mb, 6144u);
    EXPECT_EQ(back.java->window, std::pair(1280u, 720u));
}

TEST(InstanceEditor, OnlyAChangedVersionMustBeInstalled) {
    TempRoot root;
    root.write("launcher/versions/v1/.installed", "");
    auto made = create_instance_with_version("Pinned", std::nullopt, "v1", Channel::Stable, std::nullopt).value();
    // The pinned version goes away; saving the face keeps it.
    std::filesystem::remove(root.launcher_home() / "versions/v1/.installed");
    // Here `version` equals `kept_version`, so v1 is accepted although its marker is gone; the new
    // name shows that the save went through.
    auto record = record_of(made);
    record.version_section = true;
    record.version = "v1";
    record.kept_version = "v1";
    record.name = "Renamed";
    EXPECT_EQ(save_instance_editor(made.id, record).value().name, "Renamed");
    // v2 differs from `kept_version`, so it must be installed and the save is refused. The record
    // is then read from the store again, where the version must still be v1.
    record.version = "v2";
    EXPECT_EQ(save_instance_editor(made.id, record).error(), "v2 is no longer on this computer.");
    EXPECT_EQ(find_instance(made.id).value().version, "v1");
}

// The editor was opened on `vm`; meanwhile another program changed one field of the
// record. Save writes what the editor changed and leaves that field as it was left.
TEST(InstanceEditor, ASaveKeepsWhatAnotherProgramChangedMeanwhile) {
    // `elsewhere` plays the other program, between the opening of the editor and its Save. It
    // returns nothing because a fatal gtest assertion needs a void function; a failure there
    // leaves the lambda only, not the test.
    struct Case {
        std::string name;
        std::function<void(std::string const& id)> elsewhere;
        std::function<void(Instance const&)> check;
    };
    for (auto const& c : std::vector<Case>{
             {"a rename", [](std::string const& id) { ASSERT_TRUE(rename_instance(id, "VmCli")); },
              [](Instance const& saved) { EXPECT_EQ(saved.name, "VmCli"); }},
             {"Java arguments",
              [](std::string const& id) {
                  JavaChange change;
                  change.jvm_args = "-Xss2m";
                  ASSERT_TRUE(set_instance_java(id, change));
              },
              [](Instance const& saved) { EXPECT_EQ(saved.java->jvm_args, "-Xss2m"); }},
             {"memory", [](std::string const& id) { ASSERT_TRUE(save_instance_memory(id, 8192)); },
              [](Instance const& saved) { EXPECT_EQ(saved.java->memory_mb, 8192u); }},
             {"a command before the game",
              [](std::string const& id) {
                  LaunchChange change;
                  change.pre_launch = "./backup.sh";
                  ASSERT_TRUE(set_instance_launch(id, change));
              },
              [](Instance const& saved) { EXPECT_EQ(saved.launch.pre_launch, "./backup.sh"); }},
         }) {
        SCOPED_TRACE(c.name);
        // A root for each case, so one case's change can't reach the next.
        TempRoot root;
        // Taken before `elsewhere` runs, so from then on it is older than the store, as an open
        // editor's copy would be.
        auto shown = create_instance_in_roots("vm", "1.21.1").value();
        c.elsewhere(shown.id);
        // What the editor hands over: the shown values, with a group typed and a window size.
        auto record = record_of(shown);
        record.group = "Friends";
        record.launch = shown.launch;
        // Only the wrapper changes in the copied launch options, whose `pre_launch` is still the
        // shown one. Launch options must therefore be compared field by field: written as a whole,
        // they would wipe the "./backup.sh" of the last case.
        record.launch->wrapper = "nice -n 5";
        record.java_section = true;
        record.jvm_args = shown.java->jvm_args;
        record.window = std::pair(800u, 600u);
        // Must count as the shown value: in the memory case the store holds 8192 by now, and 8192
        // has to remain after the save.
        record.memory_mb = 4096;
        record.shown = shown;
        auto saved = save_instance_editor(shown.id, record).value();
        EXPECT_EQ(saved.group, "Friends");
        EXPECT_EQ(saved.launch.wrapper, "nice -n 5");
        EXPECT_EQ(saved.java->window, std::pair(800u, 600u));
        // Run on the returned instance and again on the record read back, so the two can't differ
        // unnoticed.
        c.check(saved);
        c.check(find_instance(shown.id).value());
    }
}

TEST(InstanceEditor, ChangedSectionsCompareWhatSaveWrites) {
    Instance entry;
    entry.name = "Survival";
    entry.group = "Friends";
    entry.java = JavaGame{.minecraft = "1.21.1", .jvm_args = "-Xss1m"};
    entry.launch.env = {{"A", "2"}, {"B", "1"}};
    // A form that matches `entry` in every section, made anew for each case, so a case's single
    // edit accounts for the flag it expects. `java` and `launch` are always filled, which the
    // edits rely on when they reach through them.
    auto base = [&] {
        EditorForm form;
        form.name = entry.name;
        form.group = "Friends";
        form.java = entry.java;
        form.jvm_args = "-Xss1m";
        form.launch = EditorForm::LaunchTexts{.env = "A=2 B=1"};
        return form;
    };
    struct Case {
        std::string name;
        std::function<void(EditorForm&)> change;
        std::array<bool, 4> expected;
    };
    // No memory is set on `entry`, so typing the default of 4096 is no change, while text that
    // isn't a number is one. A width is enough to mark the Java section even with the height left
    // empty.
    for (auto const& c : std::vector<Case>{
             {"nothing", [](EditorForm&) {}, {false, false, false, false}},
             {"a group with a trailing space", [](EditorForm& f) { f.group = "Friends "; }, {true, false, false, false}},
             {"a new picture", [](EditorForm& f) { f.new_picture = true; }, {true, false, false, false}},
             {"a loader", [](EditorForm& f) { f.java->loader = Loader{LoaderKind::Quilt, ""}; }, {false, true, false, false}},
             {"memory left at the default", [](EditorForm& f) { f.memory = EditorForm::Memory::Number; f.memory_mb = 4096; },
              {false, false, false, false}},
             {"unreadable memory", [](EditorForm& f) { f.memory = EditorForm::Memory::Unreadable; }, {false, false, true, false}},
             {"a window size", [](EditorForm& f) { f.width = "800"; }, {false, false, true, false}},
             {"an environment variable", [](EditorForm& f) { f.launch->env = "A=2"; }, {false, false, false, true}},
         }) {
        SCOPED_TRACE(c.name);
        auto form = base();
        c.change(form);
        EXPECT_EQ(editor_changed_sections(form, entry), c.expected);
    }
}

}  // namespace
}  // namespace varneth::instances
