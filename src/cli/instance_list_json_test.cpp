/*
 * Checks two renderings of instances against expectations: the list's JSON text and the two-line
 * text row. For the JSON, one list goes through both a tree of instance_json objects and
 * instance_list_json_text, and the two results must agree, in the text on success and in the error
 * on failure. The tree thus serves as the reference, so a change to the JSON shape has to reach
 * both paths. The rows are compared with literal strings instead.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "cli/instance_command.hpp"

namespace varneth::cli {
namespace {

using instances::Instance;
using instances::InstanceIcon;
using instances::InstanceKind;

// What the list printed before it was written straight: the tree of instance_json
// objects and its two-space dump.
Result<std::string> through_the_tree(std::vector<Instance> const& list, std::string_view selected) {
    auto array = nlohmann::ordered_json::array();
    // An entry counts as selected only when its id equals `selected` exactly, so an id found
    // nowhere in the list leaves all entries unselected.
    for (auto const& entry : list) array.push_back(instance_json(entry, entry.id == selected));
    return base::try_to_pretty_json(array);
}

// Fills in the fields the tests rely on and leaves the rest at their defaults, so each test sets
// only what it is about. The id doubles as the name and the last part of the home: "java" gives
// "/data/instances/java".
Instance plain(std::string id, InstanceKind kind = InstanceKind::Folder) {
    Instance entry;
    entry.id = id;
    entry.name = id;
    entry.kind = kind;
    entry.home = "/data/instances/" + id;
    return entry;
}

TEST(InstanceListJson, WritesWhatTheTreeWrites) {
    auto main = plain("varneth", InstanceKind::Main);
    main.home = "/data";
    auto awkward = plain("awkward");
    // Mixes characters JSON must escape (quote, backslash, control characters) with DEL, a
    // two-byte C1 control and multi-byte letters. The spaces after the \x escapes matter: without
    // one, "\x01 del" would take the d and e as further hexadecimal digits.
    awkward.name = "Quote \" back\\slash\ttab\nline\x01 del\x7f Grüße \xC2\x85 日本";
    awkward.home = "/data/in stances/\"odd\"";
    awkward.group = "Group \x1f";
    auto pictured = plain("pictured");
    pictured.icon = InstanceIcon{InstanceIcon::Kind::Texture, "grass_block"};
    pictured.version = "v1.2.3";
    // The largest unsigned 64-bit value, which a detour through a signed or floating-point number
    // would change.
    pictured.played_secs = 18446744073709551615ull;
    pictured.last_played = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    auto coloured = plain("coloured", InstanceKind::Port);
    coloured.icon = InstanceIcon{InstanceIcon::Kind::Colour, "#3fa7d6"};
    // Five seconds before the epoch, so the time to write is negative.
    coloured.last_played = std::chrono::system_clock::time_point(std::chrono::seconds(-5));
    auto java = plain("java");
    java.java = instances::JavaGame{};
    java.java->minecraft = "1.21.4";
    auto full_java = plain("full-java", InstanceKind::Pack);
    // Initialised by position, so the values depend on the order of JavaGame's members. It sets
    // the optional parts that the entry above leaves out, with quotes in two of the texts.
    full_java.java = instances::JavaGame{"1.20.1", "/games/mc \"x\"", 4096, "-Xss2m \"quoted\"",
                                          instances::Loader{instances::LoaderKind::Fabric, "0.16.9"},
                                          std::pair<std::uint32_t, std::uint32_t>{1280, 720}};
    full_java.last_played = std::chrono::system_clock::time_point(std::chrono::seconds(0));
    struct Case {
        char const* name;
        std::vector<Instance> list;
        std::string selected;
    } cases[] = {
        {"nothing", {}, ""},
        {"the main one alone", {main}, "varneth"},
        {"texts to escape", {main, awkward}, "awkward"},
        {"icons, versions and play times", {main, pictured, coloured}, "nothing selected"},
        {"Java games", {main, java, full_java}, "full-java"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto expected = through_the_tree(c.list, c.selected);
        // The assertion ends the test on failure, which keeps the dereferences below from touching
        // a result that holds no value.
        ASSERT_TRUE(expected) << expected.error();
        auto written = instance_list_json_text(c.list, c.selected);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, *expected);
    }
}

TEST(InstanceListJson, TextThatIsNotUtf8FailsAsTheTreeDoes) {
    for (auto const* field : {"name", "home", "group"}) {
        SCOPED_TRACE(field);
        auto entry = plain("broken");
        // The byte 0xFF occurs nowhere in valid UTF-8. One field is spoiled per round, so a writer
        // that checks the name but not the group still fails here.
        std::string bad = "bad \xFF byte";
        if (std::string_view(field) == "name") entry.name = bad;
        if (std::string_view(field) == "home") entry.home = bad;
        if (std::string_view(field) == "group") entry.group = bad;
        auto expected = through_the_tree({entry}, "");
        ASSERT_FALSE(expected);
        auto written = instance_list_json_text({entry}, "");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), expected.error());
    }
}

// The text row: what an instance plays, its group, and its time only once it was played.
TEST(InstanceLine, SaysWhatItPlaysAndHowLong) {
    auto never = plain("never");
    never.version = "v1.2.3";
    never.group = "Modded";
    // Play time without a last_played: the expected row shows no time, so the seconds alone don't
    // bring it out.
    never.played_secs = 3600;
    auto played = plain("played");
    played.version = "v1";
    // 3720 seconds are 3600 + 120, expected as "1 h 02 min" with the minutes padded to two digits.
    played.played_secs = 3720;
    played.last_played = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    auto java = plain("java");
    // The row is expected to name the Minecraft version and leave this one out, because the Java
    // part takes precedence.
    java.version = "v1";
    java.java = instances::JavaGame{};
    java.java->minecraft = "1.21.4";
    auto loaded = plain("loaded");
    loaded.java = instances::JavaGame{};
    loaded.java->minecraft = "1.20.1";
    loaded.java->loader = instances::Loader{instances::LoaderKind::Neoforge, "20.1.5"};
    struct Case {
        Instance const* instance;
        bool selected;
        std::string row;
    } const cases[] = {
        {&never, false, "  never (never)  v1.2.3  [Modded]\n    /data/instances/never\n"},
        {&played, true, "* played (played)  v1  1 h 02 min played\n    /data/instances/played\n"},
        {&java, false, "  java (java)  Minecraft 1.21.4 (Java Edition)\n    /data/instances/java\n"},
        {&loaded, false,
         "  loaded (loaded)  Minecraft 1.20.1 (Java Edition) with NeoForge 20.1.5\n    /data/instances/loaded\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.instance->id);
        EXPECT_EQ(instance_line(*c.instance, c.selected), c.row);
    }
}

}  // namespace
}  // namespace varneth::cli
