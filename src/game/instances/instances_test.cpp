// The instance store, lookups, versions and identity, creation, copies and edits, each
// against a private pair of data roots.
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/write_steps.hpp"
#include "services/data_location/paths.hpp"
#include "game/instances/create.hpp"
#include "game/instances/edit.hpp"
#include "game/instances/instance_records.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/removal.hpp"
#include "game/instances/store.hpp"
#include "game/instances/versions.hpp"
#include "services/settings/settings_file.hpp"
#include "support/cut_writes.hpp"
#include "support/temp_root.hpp"

namespace varneth::instances {
namespace {

using testing::TempRoot;

std::vector<std::string> ids_of(std::vector<Instance> const& list) {
    std::vector<std::string> ids;
    for (auto const& entry : list) ids.push_back(entry.id);
    return ids;
}

// Gives the bytes on disk, not a parsed store, so that a rewrite with the same meaning still shows
// as a change. `value()` throws when the file isn't there, so a test calls this only after
// something wrote the store.
std::string store_text(TempRoot const& root) {
    return base::read_whole_file(root.launcher_home() / "instances.json").value();
}

void install_version(TempRoot& root, std::string const& tag) {
    root.write("launcher/versions/" + tag + "/.installed", "");
}

// A text that is JSON but not an object, here an array after a space, gives no store at all, yet
// the folders are still listed by name. The space matters at the end, where the bytes on disk are
// compared: a file parsed and written again would have lost it.
TEST(InstanceStore, UnreadableStoreStillListsFolders) {
    TempRoot root;
    root.write("launcher/instances.json", " []");
    root.write("varneth/instances/b/options.txt", "");
    root.write("varneth/instances/a/options.txt", "");
    auto loaded = load_instances(root.launcher_home());
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), (root.launcher_home() / "instances.json").string() + ": expected a JSON object");
    // Listed all the same, with a word, and the file left as it stands: a change of an
    // instance refuses with the same reason rather than write over it.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ids_of(all_instances()), (std::vector<std::string>{"varneth", "a", "b"}));
    auto told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, "warning: Could not read instance settings: " + loaded.error() +
                        "; the instances are listed without their settings.\n");
    EXPECT_TRUE(testing::set_aside_copies(root.launcher_home() / "instances.json").empty());
    auto renamed = rename_instance("a", "Alpha");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), loaded.error());
    EXPECT_EQ(store_text(root), " []");
}

// An entry counts by what it leads to: a link to a folder is an instance, while a link to a file
// and one to nothing are not. Opening the pipe to read would wait for a writer, so a listing has
// to judge it by its type.
TEST(InstanceStore, FoldersAndLinksToFoldersAreInstancesOtherEntriesNot) {
    TempRoot root;
    root.write("varneth/instances/plain/options.txt", "");
    root.write("varneth/instances/a-file", "");
    root.write("elsewhere/linked/options.txt", "");
    root.write("elsewhere/file", "");
    auto instances = root.varneth_home() / "instances";
    ASSERT_EQ(::symlink((root.path() / "elsewhere/linked").c_str(), (instances / "to-folder").c_str()), 0);
    ASSERT_EQ(::symlink((root.path() / "elsewhere/file").c_str(), (instances / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink((root.path() / "elsewhere/gone").c_str(), (instances / "dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((instances / "a-pipe").c_str(), 0600), 0);
    auto names = list_instance_dirs(root.varneth_home());
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(names->value_or(std::vector<std::string>()), (std::vector<std::string>{"plain", "to-folder"}));
}

// A listing writes nothing, even on a folder it may write in: a record whose folder is
// gone is left out of the list, and dropped from the file by the next change, which
// holds the store's lock.
TEST(InstanceStore, StaleRecordsAreLeftOutOfTheListAndGoWithTheNextChange) {
    TempRoot root;
    // The main instance's record is a record like any other, kept under "varneth"; a kind
    // word that a file may carry beside its fields is read past and not written back.
    auto const standing = std::string(R"({"instances": {"old": {"name": "Old"}, "port:x": {},
        "varneth": {"kind": "default", "group": "g"}, "kept": {}}})");
    root.write("launcher/instances.json", standing);
    all_instances();
    EXPECT_EQ(store_text(root), standing);
    root.write("varneth/instances/kept/options.txt", "");
    ::testing::internal::CaptureStderr();
    auto list = all_instances();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ids_of(list), (std::vector<std::string>{"varneth", "kept"}));
    EXPECT_EQ(store_text(root), standing);
    // The rename is the first change, and stale records go with it: "old" has no folder and is
    // dropped, while "port:x" and "varneth" stay, though neither has one under `instances`. The
    // file comes back in the writer's form, ids sorted and `kind` gone, though only "kept" was
    // renamed.
    ASSERT_TRUE(rename_instance("kept", "Kept"));
    EXPECT_EQ(store_text(root), R"({
  "instances": {
    "kept": {
      "name": "Kept"
    },
    "port:x": {},
    "varneth": {
      "group": "g"
    }
  }
})");
}

TEST(InstanceStore, ListOrderByGroupThenLowerCaseName) {
    TempRoot root;
    for (auto name : {"b", "A", "a", "z"}) root.write(std::string("varneth/instances/") + name + "/x", "");
    root.write("launcher/instances.json", R"({"instances": {"z": {"group": "Group"}}})");
    // After the main instance come those without a group, by lower-case name, then the groups, so
    // "z" in "Group" ends the list. "A" and "a" are the same in lower case and still have a fixed
    // order, with the capital first.
    EXPECT_EQ(ids_of(all_instances()), (std::vector<std::string>{"varneth", "A", "a", "b", "z"}));
    // Longer cycles of moves: folders f00 to f11 named so that the list runs backwards,
    // every third one in a group.
    std::string records;
    for (int n = 0; n < 12; ++n) {
        auto id = fmt::format("f{:02d}", n);
        root.write("varneth/instances/" + id + "/x", "");
        // Doubled braces are literal ones in fmt. The name counts down as the id counts up: n = 0
        // gives f00 the name N11 and the group G, n = 11 gives f11 the name N00 and no group.
        records += fmt::format(R"("{}": {{"name": "N{:02d}"{}}}, )", id, 11 - n, n % 3 == 0 ? R"(, "group": "G")" : "");
    }
    root.write("launcher/instances.json", R"({"instances": {)" + records + R"("z": {"group": "Group"}}})");
    EXPECT_EQ(ids_of(all_instances()),
              (std::vector<std::string>{"varneth", "A", "a", "b", "f11", "f10", "f08", "f07", "f05", "f04", "f02", "f01",
                                        "f09", "f06", "f03", "f00", "z"}));
}

TEST(InstanceLookup, ReferencesMatchIdThenNameThenShortId) {
    auto entry = [](std::string id, std::string name) {
        Instance made;
        made.id = std::move(id);
        made.name = std::move(name);
        return made;
    };
    std::vector<Instance> list{entry("varneth", "Varneth"), entry("alpha", "alpha"), entry("pack:mypack", "My Pack"),
                               entry("pack:", "Empty")};
    // References are trimmed and compared without regard to ASCII case. "mypack" is no entry's
    // whole id or name, so it falls through to the part after `pack:`. The empty reference matches
    // in the same way the entry whose id is just `pack:`, as its short id is empty.
    struct Case {
        std::string reference, id;
    } cases[] = {{" Alpha ", "alpha"}, {"VARNETH", "varneth"}, {"mypack", "pack:mypack"},
                 {"my pack", "pack:mypack"}, {"", "pack:"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(find_instance_in(list, c.reference).value().id, c.id);
    }
    // Lower-casing covers ASCII letters only, so "Ä" and "ä" stay different and nothing matches.
    // The message gives the reference already trimmed.
    list[0].name = "Äpfel";
    EXPECT_EQ(find_instance_in(list, " äpfel").error(), "No instance äpfel: varneth-launcher instance list shows them");
}

TEST(InstanceLookup, SelectedIsTheSettingsChoiceOrTheMainEntryInItsStead) {
    TempRoot root;
    root.write("varneth/instances/a/x", "");
    root.write("varneth/instances/b/x", "");
    auto list = all_instances();
    struct Case {
        std::optional<std::string> chosen;
        std::string selected;
    } const cases[] = {{std::nullopt, "varneth"}, {"a", "a"}, {"gone", "varneth"}, {"varneth", "varneth"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("none"));
        settings::Settings chosen;
        chosen.instance = c.chosen;
        for (auto const& entry : list) {
            EXPECT_EQ(is_selected_instance(entry, chosen), entry.id == c.selected) << entry.id;
            EXPECT_EQ(is_selected_instance(entry, chosen), selected_instance_in(list, chosen).id == entry.id);
        }
    }
}

TEST(InstanceLookup, PortOrPackFromItsFolder) {
    TempRoot root;
    root.write("varneth/ports/sky/pack.json", R"({"name": "Sky Block", "format": "mrpack", "minecraft": "1.20.1",
        "loader": "fabric", "loader_version": "0.15", "files": [], "overrides": {}})");
    // Only the name of a port's record, which pack porting never writes.
    root.write("varneth/ports/bare/pack.json", R"({"name": "Bare"})");
    root.write("varneth/varneth-packs/pix/pack.json",
               R"({"id": "pix", "name": "Pix", "version": "1", "sha256": "ab", "mods": []})");
    root.write("launcher/instances.json", R"({"instances": {"port:sky": {"group": "Ports"}}})");
    // Three sources meet in the port: the id comes from the folder, the name from its `pack.json`
    // and the group from the store's record under "port:sky".
    auto port = instance_for_pack_folder(root.varneth_home() / "ports" / "sky").value();
    EXPECT_EQ(port.id, "port:sky");
    EXPECT_EQ(port.name, "Sky Block");
    EXPECT_EQ(port.group, std::optional<std::string>("Ports"));
    EXPECT_EQ(instance_for_pack_folder(root.varneth_home() / "varneth-packs" / "pix").value().id, "pack:pix");
    auto elsewhere = root.varneth_home() / "instances" / "sky";
    EXPECT_EQ(instance_for_pack_folder(elsewhere).error(),
              "Instance " + elsewhere.string() + " is no longer available.");
    EXPECT_EQ(instance_for_pack_folder("sky").error(), "Instance sky is no longer available.");
    EXPECT_FALSE(instance_for_pack_folder(root.varneth_home() / "ports" / "gone"));
    EXPECT_EQ(instance_for_pack_folder(root.varneth_home() / "ports" / "bare").error(),
              (root.varneth_home() / "ports/bare/pack.json").string() + ": missing field `format`");
    auto ports = list_ports(root.varneth_home()).value();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].name, "sky");
    root.write("launcher/instances.json", "[]");
    EXPECT_TRUE(instance_for_pack_folder(root.varneth_home() / "ports" / "sky").error().starts_with(
        "Could not read instance settings: "));
}

TEST(InstanceCreate, NamesBecomeFolders) {
    TempRoot root;
    root.write("varneth/instances/my-world-2", "a file");
    // The cases run in one root and build on each other, so their order matters. "Varneth!" would
    // become `varneth`, the main instance's id, and moves on to `varneth-2`. "my-world" finds the
    // folder of the first case and the plain file `my-world-2` in its way, so it gets
    // `my-world-3`. A name with no usable character falls back to `pack`. The stored name is
    // absent where it would equal the id, as for "demo".
    struct Case {
        std::string name, id;
        std::optional<std::string> stored;
    } cases[] = {
        {" My World ", "my-world", "My World"},
        {"Ünïcode Fun!", "n-code-fun", "Ünïcode Fun!"},
        {"!!!", "pack", "!!!"},
        {"demo", "demo", std::nullopt},
        {"Varneth!", "varneth-2", "Varneth!"},
        {"my-world", "my-world-3", "my-world"},
        {std::string(63, 'a') + " b" + std::string(300, 'c'), std::string(63, 'a'),
         std::string(63, 'a') + " b" + std::string(300, 'c')},
        {std::string(300, 'x'), std::string(64, 'x'), std::string(300, 'x')},
    };
    auto roots = data_location::current_roots();
    // The name with a space in it has 63 letters, then a dash and a "b" in its folder form: a cut
    // at 64 characters would end in the dash, which doesn't stay, so 63 are left. Three hundred
    // plain letters keep 64. The stored names aren't cut.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = create_instance(roots.game, roots.launcher, c.name, nullptr, std::nullopt);
        ASSERT_TRUE(made.has_value()) << made.error();
        EXPECT_EQ(made->id, c.id);
        EXPECT_EQ(load_instances(roots.launcher).value().instances.at(c.id).name, c.stored);
    }
    for (auto taken : {"my world", "VARNETH", "  "}) {
        SCOPED_TRACE(taken);
        auto before = store_text(root);
        auto refused = create_instance(roots.game, roots.launcher, taken, nullptr, std::nullopt);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(store_text(root), before);
    }
    EXPECT_EQ(create_instance(roots.game, roots.launcher, "my world", nullptr, std::nullopt).error(),
              "There is already an instance called my world. Choose another name.");
    EXPECT_EQ(create_instance(roots.game, roots.launcher, " ", nullptr, std::nullopt).error(),
              "An instance needs a name.");
}

// On both roads of a create: a store written by hand, read whole, and the same store as
// the launcher writes it, read for the one change. A record whose folder is gone shows
// no name and goes with the create; a folder without a record shows its own.
TEST(InstanceCreate, NameCheckAmongAThousandSeesWhatTheListShows) {
    std::string records;
    for (int n = 0; n < 1000; ++n) {
        records += fmt::format(R"("bench-{:04d}": {{"name": "Bench {:04d}"}}, )", n, n);
    }
    auto const by_hand =
        R"({"instances": {)" + records + R"("gone": {"name": "Old World"}, "port:sky": {"name": "Skies"}}})";
    // The refused cases come first and leave the file as it was. "Sky Block" is the first create,
    // and it writes the file in the launcher's form, so the cases after it start from that form on
    // both roads. The record's "Skies" hides the name in the port's `pack.json`, which leaves "Sky
    // Block" free, and `bench-0500` is only an id: the name shown for it is "Bench 0500".
    struct Case {
        std::string name;
        bool taken;
    } const cases[] = {
        {"bench 0999", true},  {"BENCH 0000", true}, {"Plain", true},     {"SKIES", true},  {"pix", true},
        {"varneth", true},     {"Sky Block", false}, {"bench-0500", false}, {"Old World", false},
    };
    // The second text holds the same store but is what `write_store` gives, the form
    // `StoreText::read` takes; the first, all on one line, is left to `read_store`.
    for (auto const& store : {by_hand, write_store(read_store(by_hand).value()).value()}) {
        SCOPED_TRACE(store == by_hand ? "written by hand" : "as the launcher writes it");
        TempRoot root;
        for (int n = 0; n < 1000; ++n) {
            root.write(fmt::format("varneth/instances/bench-{:04d}/options.txt", n), "");
        }
        root.write("varneth/instances/plain/options.txt", "");
        root.write("varneth/ports/sky/pack.json", R"({"name": "Sky Block", "format": "mrpack", "minecraft": "1.20.1",
            "loader": "fabric", "loader_version": "0.15", "files": [], "overrides": {}})");
        root.write("varneth/varneth-packs/pix/pack.json",
                   R"({"id": "pix", "name": "Pix", "version": "1", "sha256": "ab", "mods": []})");
        root.write("launcher/instances.json", store);
        auto roots = data_location::current_roots();
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            auto before = store_text(root);
            auto made = create_instance(roots.game, roots.launcher, c.name, nullptr, std::nullopt);
            if (c.taken) {
                EXPECT_EQ(made.error(), "There is already an instance called " + c.name + ". Choose another name.");
                EXPECT_EQ(store_text(root), before);
            } else {
                ASSERT_TRUE(made.has_value()) << made.error();
                auto written = load_instances(roots.launcher).value();
                EXPECT_EQ(written.instances.at(made->id).name, c.name);
                EXPECT_FALSE(written.instances.contains("gone"));
                EXPECT_EQ(store_text(root), write_store(written).value());
            }
        }
        // One main entry, the 1,000 bench folders and `plain`, the three instances created above,
        // and the port and the pack make 1,007. "gone" adds nothing.
        EXPECT_EQ(all_instances().size(), 1u + 1001u + 3u + 2u);
    }
}

TEST(InstanceCreate, NewInstanceGetsThePlayersOptionFiles) {
    TempRoot root;
    root.write("varneth/options.txt", "fov:90\n");
    root.write("varneth/servers.dat", "x");
    auto made = instance_new_dir("World", std::nullopt).value();
    EXPECT_EQ(base::read_whole_file(made.home / "options.txt").value(), "fov:90\n");
    EXPECT_FALSE(std::filesystem::exists(made.home / "servers.dat"));
    auto java = create_instance_in_roots("Java", "1.21.4").value();
    EXPECT_TRUE(std::filesystem::is_empty(java.home));
    EXPECT_EQ(java.java->minecraft, "1.21.4");
}

TEST(InstanceCreate, CopyOfMainSkipsTheGameRootsOwnFolders) {
    TempRoot root;
    root.write("varneth/saves/w/level.dat", "l");
    root.write("varneth/logs/latest.log", "log");
    root.write("varneth/.varneth-instance-id", "0123456789abcdef");
    root.write("varneth/.varneth-instance.json.4242.0.tmp", "{\"half");  // a delete's cut-off record
    root.write("varneth/instances/other/options.txt", "");
    ASSERT_EQ(::symlink("saves/w/level.dat", (root.varneth_home() / "inside-link").c_str()), 0);
    rename_instance("varneth", "Varneth").value();
    set_instance_group("varneth", "Mine").value();
    auto copy = instance_new_dir("Copy", "varneth").value();
    EXPECT_EQ(copy.group, "Mine");
    EXPECT_TRUE(std::filesystem::exists(copy.home / "saves/w/level.dat"));
    EXPECT_EQ(base::read_whole_file(copy.home / "inside-link").value(), "l");
    // These belong to the source or the game root itself. A copied identity would make two
    // instances pass for one, and a copied `instances` folder would bring in the other instances
    // and the place the copy itself is made in.
    for (auto left_out : {"logs", ".varneth-instance-id", "instances", ".varneth-instance.json.4242.0.tmp"}) {
        EXPECT_FALSE(std::filesystem::exists(copy.home / left_out)) << left_out;
    }
}

// Joins id and name, so an instance listed without its record shows as a difference: a nameless
// copy would appear as "my-copy=my-copy", not "my-copy=My Copy".
std::vector<std::string> named_instances() {
    std::vector<std::string> names;
    for (auto const& entry : all_instances()) names.push_back(entry.id + "=" + entry.name);
    return names;
}

TEST(InstanceCreate, ACopyCutOffAtAnyStepIsNeverListedHalfMadeOrNameless) {
    TempRoot root;
    root.write("varneth/instances/source/saves/w/level.dat", "level");
    root.write("varneth/instances/source/options.txt", "fov:90\n");
    rename_instance("source", "Source").value();
    auto before = named_instances();
    // Step 1 cuts the copy at its first write step, step 2 at the second, and so on, until a run
    // gets to its end uncut. The loop has no condition of its own; the bound of 30 further down
    // stops it if that doesn't happen.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        bool finished = testing::run_killed_at_step(step, [] { best_effort(instance_new_dir("My Copy", "source")); });
        // Looking at the list is also what clears away a cut-off copy's staging folder, so this
        // must come before the search for names that start with a dot.
        auto listed = named_instances();
        if (listed != before) {
            auto copy = find_instance("My Copy");
            ASSERT_TRUE(copy) << ::testing::PrintToString(listed);
            EXPECT_EQ(base::read_whole_file(copy->home / "saves/w/level.dat").value(), "level");
            EXPECT_EQ(base::read_whole_file(copy->home / "options.txt").value(), "fov:90\n");
        }
        // Nothing the cut-off copy staged is left once the list has been looked at.
        for (auto const& entry : std::filesystem::directory_iterator(root.varneth_home() / "instances")) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        }
        if (finished) {
            break;
        }
        ASSERT_LT(step, 30);
    }
    EXPECT_TRUE(find_instance("My Copy"));
}

TEST(InstanceCreate, CopyRefusesLinksLeadingOutOfTheInstance) {
    TempRoot root;
    // The link will point at a folder outside the instance. Following it would put a player's
    // private key into the copy, so the whole copy is refused, not just the link.
    auto secret = root.write("home/.ssh/id_ed25519", "secret");
    root.write("varneth/instances/src/options.txt", "");
    ASSERT_EQ(::symlink(secret.parent_path().c_str(), (root.varneth_home() / "instances/src/keys").c_str()), 0);
    auto copy = instance_new_dir("Copy", "src");
    ASSERT_FALSE(copy.has_value());
    EXPECT_TRUE(copy.error().starts_with("Could not make " + (root.varneth_home() / "instances/copy").string()))
        << copy.error();
    EXPECT_FALSE(std::filesystem::exists(root.varneth_home() / "instances/copy"));
}

// A number other than 0 makes the step fail with that system error, and 0 lets it go on. Only the
// rename onto `zz-2` fails here, so the steps before it have already happened and need clearing
// up. "zz!" gets that id because the folder `zz` is taken.
int new_folder_not_placed(std::string_view step, std::filesystem::path const& path) {
    return step == "rename" && path.filename() == "zz-2" ? ENOTDIR : 0;
}

// A new folder that can't take its place is named once, with the system's reason, and
// leaves neither the folder, its staging copy nor its record behind.
TEST(InstanceCreate, AFolderThatCantBePlacedIsNamedOnce) {
    TempRoot root;
    root.write("varneth/instances/zz/options.txt", "");
    base::set_file_step_hook(new_folder_not_placed);
    auto made = instance_new_dir("zz!", std::nullopt);
    // The hook is global, so it is taken out before the first assertion: a failed `ASSERT_` leaves
    // the test at once and would pass the hook on to the tests after it.
    base::set_file_step_hook(nullptr);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Could not make " + (root.varneth_home() / "instances/zz-2").string() + ": Not a directory");
    std::vector<std::string> left;
    for (auto const& entry : std::filesystem::directory_iterator(root.varneth_home() / "instances")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"zz"});
    EXPECT_FALSE(load_instances(root.launcher_home()).value().instances.contains("zz-2"));
}

TEST(InstanceEdit, NamesAndGroups) {
    TempRoot root;
    root.write("varneth/instances/my-world/x", "");
    root.write("varneth/instances/other/x", "");
    rename_instance("my-world", "my world").value();
    // The new name differs from the instance's own old one in capitals only. The instance itself
    // doesn't count in the check for a clash, or this would be refused.
    EXPECT_EQ(rename_instance("my world", "My World").value().name, "My World");
    EXPECT_EQ(rename_instance("other", " MY WORLD ").error(),
              "There is already an instance called MY WORLD. Choose another name.");
    auto before = store_text(root);
    EXPECT_EQ(rename_instance("other", "   ").error(), "An instance needs a name.");
    EXPECT_EQ(rename_instance("other", "varneth").error(),
              "There is already an instance called varneth. Choose another name.");
    EXPECT_EQ(store_text(root), before);
    EXPECT_EQ(set_instance_group("other", "  ").value().group, std::nullopt);
    EXPECT_EQ(set_instance_group("other", " Mods ").value().group, "Mods");
}

TEST(InstanceEdit, JavaPartKeptAsideAndRestored) {
    Meta meta;
    meta.java = JavaGame{};
    meta.java->minecraft = "1.21.4";
    meta.java->home = "/jdk";
    meta.java->memory_mb = 2048;
    meta.java->window = {1, 2};
    // No Java game is chosen, so `java` is emptied, yet the home and memory have to stay in
    // `meta`: nothing else carries them to the next call.
    set_game_kind(meta, {});
    EXPECT_FALSE(meta.java);
    // The new choice brings the game version and the loader; the home and memory it doesn't name
    // come from the part kept aside. That part is then used up, so `java_kept` ends empty.
    set_game_kind(meta, {.minecraft = "1.20.1", .loader = Loader{LoaderKind::Fabric, "0.16.9"}});
    EXPECT_EQ(meta.java->home, "/jdk");
    EXPECT_EQ(meta.java->memory_mb, 2048u);
    EXPECT_EQ(meta.java->minecraft, "1.20.1");
    EXPECT_FALSE(meta.java_kept);
}

TEST(InstanceVersions, RecordedVersionFollowsTheDefault) {
    TempRoot root;
    install_version(root, "nightly-2026-03-01");
    install_version(root, "v0.2.100");
    root.write("varneth/instances/w/x", "");
    auto roots = data_location::current_roots();
    // The nightly is what an instance without a recorded version plays here, so the call succeeds
    // without a file being made, and the instance goes on following the default.
    EXPECT_TRUE(record_instance_version("w", nullptr, "nightly-2026-03-01").value());
    EXPECT_FALSE(std::filesystem::exists(roots.launcher / "instances.json"));
    EXPECT_TRUE(record_instance_version("w", nullptr, "v0.2.100").value());
    EXPECT_EQ(load_instances(roots.launcher).value().instances.at("w").version, "v0.2.100");
    auto before = store_text(root);
    EXPECT_EQ(record_instance_version("w", nullptr, "v0.2.99").error(), "v0.2.99 is no longer on this computer.");
    EXPECT_EQ(store_text(root), before);
    // An instance that is gone is no error, the answer is just false, while a version that isn't
    // installed is refused with a reason, as above.
    EXPECT_FALSE(record_instance_version("gone", nullptr, "v0.2.100").value());
}

TEST(InstanceVersions, IdentityIsSixteenBytesMadeOnce) {
    TempRoot root;
    root.write("varneth/instances/w/x", "");
    auto first = instance_identity("w").value();
    ASSERT_TRUE(first.bytes);
    EXPECT_EQ(instance_identity("w").value().bytes, first.bytes);
    install_version(root, "v0.2.100");
    // Sixteen other bytes stand for another instance that took the same folder name. `first` still
    // carries the old identity, so the version isn't set on the newcomer, and the answer is false
    // rather than an error.
    root.write("varneth/instances/w/.varneth-instance-id", "0123456789abcdef");
    EXPECT_FALSE(set_instance_version(first, "v0.2.100").value());
    // One byte short and one too many. The direct read refuses both, but `instance_identity` still
    // answers, without bytes and with one line on stderr, so a damaged file doesn't stop whoever
    // asked.
    for (auto size : {15, 17}) {
        SCOPED_TRACE(size);
        auto path = root.write("varneth/instances/w/.varneth-instance-id", std::string(size, 'x'));
        EXPECT_EQ(read_instance_identity(path).error(), "invalid instance identity");
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(instance_identity("w").value().bytes);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), path.string() + ": invalid instance identity\n");
    }
}

TEST(InstanceVersions, UsersOfAVersionAndTheOneTimeMigration) {
    TempRoot root;
    install_version(root, "nightly-2026-03-01");
    install_version(root, "v0.2.100");
    root.write("varneth/instances/b-world/x", "");
    root.write("varneth/instances/a-world/x", "");
    root.write("launcher/settings.json", R"({"selected": "v0.2.100"})");
    std::vector<std::string> installed{"nightly-2026-03-01", "v0.2.100"};
    // Before the migration no record names a version, so the instances count as using the default,
    // the nightly, whatever `selected` says. Only the first in the list's order is named, though
    // three use it.
    EXPECT_EQ(instances_using_version(installed, "nightly-2026-03-01").value(), "Varneth");
    // Before versions were kept per instance, every instance played the selection.
    ASSERT_TRUE(migrate_instance_versions().has_value());
    auto migrated = settings::read_settings_file().value();
    EXPECT_TRUE(migrated.instance_versions_migrated);
    EXPECT_EQ(migrated.selected, "nightly-2026-03-01");
    auto store = load_instances(root.launcher_home()).value();
    for (auto id : {"varneth", "a-world", "b-world"}) {
        EXPECT_EQ(store.instances.at(id).version, "v0.2.100") << id;
    }
    EXPECT_EQ(instances_using_version(installed, "v0.2.100").value(), "Varneth");
    EXPECT_EQ(instances_using_version(installed, "nightly-2026-03-01").value(), std::nullopt);
    // Once migrated, a second run changes nothing.
    root.write("launcher/instances.json", "{}");
    // The flag in the settings stops the second run; going by the store alone, which now names no
    // version, it would fill in the records once more.
    ASSERT_TRUE(migrate_instance_versions().has_value());
    EXPECT_EQ(store_text(root), "{}");
}

TEST(InstanceVersions, PlayTimeSaturates) {
    TempRoot root;
    // The largest 64-bit number. A plain sum with 30 would wrap round to 29 seconds, so the count
    // has to stay where it is; `last_played` is still set.
    root.write("launcher/instances.json", R"({"instances": {"varneth": {"played_secs": 18446744073709551615}}})");
    ASSERT_TRUE(record_play_time("varneth", 30).has_value());
    auto meta = load_instances(root.launcher_home()).value().instances.at("varneth");
    EXPECT_EQ(meta.played_secs, 18446744073709551615u);
    EXPECT_TRUE(meta.last_played);
}

TEST(InstanceRemoval, TrashesFolderRecordAndSelection) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    auto made = instance_new_dir("Doomed", std::nullopt).value();
    select_instance("doomed").value();
    // Asked for by name, the instance is trashed under its id, "doomed". The selection in the
    // settings is cleared with it, or it would go on naming an instance that is gone.
    auto removed = remove_instance_checked("Doomed").value();
    EXPECT_EQ(removed.removed.id, "doomed");
    EXPECT_EQ(removed.trashed, root.path() / "trash" / "doomed");
    EXPECT_TRUE(std::filesystem::exists(root.path() / "trash" / "doomed"));
    EXPECT_FALSE(load_instances(root.launcher_home()).value().instances.contains("doomed"));
    EXPECT_EQ(settings::load_settings().instance, std::nullopt);
    EXPECT_EQ(remove_instance_checked("varneth").error(), "Varneth is the game's own folder: it can't be deleted.");
}

// A delete the window asks for while another program writes into the instance refuses
// at once, naming that program, and leaves the instance where it is; the command line's
// delete waits for it instead.
TEST(InstanceRemoval, AHeldInstanceRefusesAWindowsDeleteAtOnce) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    auto made = instance_new_dir("Busy", std::nullopt).value();
    auto lock_file = instance_lock_file(root.launcher_home(), made.folder);
    std::filesystem::create_directories(lock_file.parent_path());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The lock has to be held by another process for the refusal to name one, so a child takes it
    // in shared mode and sleeps with it until it is killed.
    pid_t holder = ::fork();
    if (holder == 0) {
        auto held = base::FileLock::open_locked(lock_file, base::LockMode::Shared);
        char c = held ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    // Waits until the child has answered, so the delete can't run before the lock is taken; "n"
    // would mean that the child couldn't get it.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    auto refused = remove_instance("Busy", HeldInstance::Refuse);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Checked only after the child is killed and reaped, so a failed assertion here leaves no
    // process behind. Its lock goes with it, which is why the second delete below gets through.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), fmt::format("Busy can't go to the Trash now. Another launcher (process {}) is writing "
                                           "into it: try again once it has finished.",
                                           holder));
    EXPECT_TRUE(std::filesystem::exists(made.folder));
    EXPECT_TRUE(remove_instance("Busy", HeldInstance::Refuse));
}

// Fails only the writes to a file whose name starts with `.tmp`, as a full disk would. The store
// is written to such a file first, so `instances.json` keeps its old bytes, and the refusal still
// names it rather than the temporary.
int full_disk_for_the_store(std::string_view step, std::filesystem::path const& path) {
    return step == "write" && path.filename().string().starts_with(".tmp") ? ENOSPC : 0;
}

TEST(InstanceRemoval, ARecordThatCantBeWrittenLeavesTheInstanceAsItWas) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    auto made = instance_new_dir("Kept", std::nullopt).value();
    base::set_file_step_hook(full_disk_for_the_store);
    auto refused = remove_instance_checked("Kept");
    base::set_file_step_hook(nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "instances.json: No space left on device");
    EXPECT_TRUE(std::filesystem::exists(made.folder));
    EXPECT_EQ(load_instances(root.launcher_home()).value().instances.at("kept").name, "Kept");
    // Once there is room again, the same removal goes through.
    ASSERT_TRUE(remove_instance_checked("Kept"));
    EXPECT_FALSE(std::filesystem::exists(made.folder));
}

// A delete cut off at every step of its writes, into the desktop's own Trash: the
// instance stays whole where it was (its record too, and a retry deletes it), or lies
// whole in the Trash with its record inside; an item in the Trash always has its
// information file, so the desktop can put it back, and an information file left
// without its item is swept by the retry.
TEST(InstanceRemoval, ADeleteCutOffAtAnyStepLeavesTheInstanceWholeHereOrInTheTrash) {
    TempRoot root;
    // No other place for the Trash is set here, so the removal goes to the desktop's one in the
    // home folder, which keeps the items in `files` and a `.trashinfo` for each in `info`.
    auto trash = root.home() / ".local/share/Trash";
    auto kept_record = [](std::filesystem::path const& folder, std::string const& id) -> std::optional<Meta> {
        auto text = base::read_whole_file(folder / ".varneth-instance.json");
        if (!text) return std::nullopt;
        auto store = read_store(*text).value();
        return store.instances.at(id);
    };
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        // A new name for each step, so the id, such as `java-3`, meets no folder left in the Trash
        // by the steps before.
        auto name = fmt::format("Java {}", step);
        auto made = create_instance_in_roots(name, "1.21.4").value();
        set_instance_loader(made.id, Loader{LoaderKind::Fabric, "0.16.10"}).value();
        root.write(made.folder / "saves/w/level.dat", "level");
        auto record = load_instances(root.launcher_home()).value().instances.at(made.id);
        bool finished = testing::run_killed_at_step(step, [&] { best_effort(remove_instance(name)); });
        auto trashed = trash / "files" / made.id;
        // The first cuts may fall before the Trash has its folders. With an error code the
        // iterator is then simply at its end; without one it would throw.
        std::error_code no_trash_yet;
        for (auto const& item : std::filesystem::directory_iterator(trash / "files", no_trash_yet)) {
            EXPECT_TRUE(std::filesystem::exists(trash / "info" / (item.path().filename().string() + ".trashinfo")))
                << item.path();
        }
        auto here = find_instance(name);
        // Both sides are true or false, so being unequal means that exactly one holds: the
        // instance is here or in the Trash, not in both places and not lost.
        ASSERT_NE(here.has_value(), std::filesystem::exists(trashed));
        if (here) {
            EXPECT_EQ(here->java, record.java);
            EXPECT_EQ(load_instances(root.launcher_home()).value().instances.at(made.id), record);
            EXPECT_EQ(base::read_whole_file(made.folder / "saves/w/level.dat").value(), "level");
            // A cut before the move leaves everything as it was, and this retry then brings the
            // instance to the same end as an uncut delete, so the checks below hold either way.
            ASSERT_TRUE(remove_instance_checked(name));
        }
        EXPECT_FALSE(find_instance(name));
        EXPECT_EQ(base::read_whole_file(trashed / "saves/w/level.dat").value(), "level");
        EXPECT_EQ(kept_record(trashed, made.id), record);
        // A write of the record cut off by the kill leaves no temporary inside the folder.
        for (auto const& inside : std::filesystem::directory_iterator(trashed)) {
            EXPECT_FALSE(inside.path().filename().string().starts_with(".varneth-instance.json."))
                << inside.path();
        }
        for (auto const& info : std::filesystem::directory_iterator(trash / "info")) {
            EXPECT_TRUE(std::filesystem::exists(trash / "files" / info.path().stem())) << info.path();
        }
        if (finished) {
            EXPECT_TRUE(std::filesystem::exists(trash / "info" / (made.id + ".trashinfo")));
            EXPECT_GT(step, 10);  // the cut fell on every write of the delete before it finished
            break;
        }
        ASSERT_LT(step, 40);
    }
}

TEST(InstanceHome, SeedsThePlayersFilesAndPointsTheGameAtTheHome) {
    TempRoot root;
    root.write("varneth/options.txt", "fov:90\n");
    root.write("varneth/telemetry/consent.json", "{\"on\": true}");
    root.write("varneth/varneth-extras.txt", "noAi:true\n");
    auto entry = instance_new_dir("Play", std::nullopt).value();
    root.write("varneth/options.txt", "fov:30\n");
    base::ChildSpec command{.program = "varneth-client"};
    ASSERT_TRUE(prepare_instance_home(command, entry).has_value());
    EXPECT_EQ(command.cwd, entry.home);
    ASSERT_TRUE(command.env);
    EXPECT_NE(std::find(command.env->begin(), command.env->end(), "VARNETH_HOME=" + entry.home.string()),
              command.env->end());
    // The instance keeps its own options; the consent and the No AI switch follow the game root.
    EXPECT_EQ(base::read_whole_file(entry.home / "options.txt").value(), "fov:90\n");
    EXPECT_EQ(base::read_whole_file(entry.home / "telemetry/consent.json").value(), "{\"on\": true}");
    EXPECT_NE(base::read_whole_file(entry.home / "varneth-extras.txt").value().find("noAi:true"), std::string::npos);
    base::ChildSpec main_command{.program = "varneth-client"};
    ASSERT_TRUE(prepare_instance_home(main_command, current_instance()).has_value());
    EXPECT_FALSE(main_command.cwd);
    auto java = create_instance_in_roots("Java", "1.21.4").value();
    EXPECT_EQ(prepare_instance_home(main_command, java).error(),
              "Java plays Minecraft 1.21.4 (Java Edition), not Varneth: Play starts it, without a Varneth version.");
}

TEST(InstanceRecords, LaunchEnvironmentLine) {
    // A plain value stays bare. A space, an apostrophe, a quote or a backslash brings double
    // quotes, and inside them the quote and the backslash each get a backslash in front, so a"b\c
    // becomes "a\"b\\c". An empty value is written as a pair of quotes.
    EXPECT_EQ(format_launch_env({{"A", "1"}, {"B", "two words"}, {"C", "it's"}, {"D", "a\"b\\c"}, {"E", ""}}),
              R"(A=1 B="two words" C="it's" D="a\"b\\c" E="")");
    EXPECT_EQ(format_launch_env({}), "");
}

TEST(PruneStaleRecords, KeepsMainPortsAndFoldersOnDisk) {
    struct Case {
        char const* key;
        bool kept;
    };
    // The folder listing in either order: the pruning sorts what it is given.
    for (auto const& folders : {std::vector<std::string>{"MyWorld", "b"}, std::vector<std::string>{"b", "MyWorld"}}) {
        // Names are compared by case, so "myworld" goes though the folder `MyWorld` exists. The
        // main instance and the port stay although the listing doesn't hold them.
        for (Case c : {Case{"varneth", true}, Case{"port:x", true}, Case{"MyWorld", true}, Case{"myworld", false},
                       Case{"gone", false}}) {
            SCOPED_TRACE(std::string(c.key) + " among " + folders.front());
            Store store;
            store.instances[c.key] = {};
            store.instances["b"] = {};
            EXPECT_EQ(prune_stale_records(store, folders), !c.kept);
            EXPECT_EQ(store.instances.contains(c.key), c.kept);
            EXPECT_TRUE(store.instances.contains("b"));
        }
    }
}

TEST(PlayDuration, ReadsInTheLargestUnitThatFits) {
    struct Case {
        std::uint64_t seconds;
        char const* text;
    };
    // The times stand on both sides of each change of unit. What is below the smallest unit shown
    // is cut off, not rounded: 3599 seconds are 59 min 59 s and read "59 min". At 359,999 the
    // minutes still show; from 100 hours on they go.
    Case const cases[] = {{0, "under a minute"},   {59, "under a minute"}, {60, "1 min"},     {3599, "59 min"},
                          {3660, "1 h 01 min"},     {359'999, "99 h 59 min"}, {360'000, "100 h"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(format_play_duration(c.seconds), c.text);
    }
}

}  // namespace
}  // namespace varneth::instances
