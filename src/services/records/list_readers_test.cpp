/*
 * Checks the per-element rules on real files in a temporary folder and on short parsed JSON texts.
 * The folder tests put good and unusable files side by side, walk the directory and compare what
 * survives. The others call the rules directly with accepted and refused values.
 */
#include "services/records/list_readers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/temp_root.hpp"

namespace varneth::records {
namespace {

using Json = nlohmann::ordered_json;

TEST(ListReaders, Screenshots) {
    testing::TempRoot root;
    root.write("shots/a.PNG", "12345");
    root.write("shots/b.JpEg", "");
    root.write("shots/c.gif", "");
    root.write("shots/noextension", "");
    // A folder with a picture's extension passes the name check, so only the regular-file check
    // can drop it.
    std::filesystem::create_directories(root.path() / "shots/folder.png");
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(root.path() / "shots")) {
        if (auto shot = screenshot_entry(entry)) {
            names.push_back(shot->name);
            // "12345" is five bytes; the other picture is empty, which shows that size zero is no
            // reason to leave a file out.
            EXPECT_EQ(shot->size, shot->name == "a.PNG" ? 5u : 0u);
            EXPECT_GT(shot->modified_seconds, 0);
        }
    }
    // Directory iteration has no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.PNG", "b.JpEg"}));
}

TEST(ListReaders, Players) {
    EXPECT_EQ(listed_player(Json::parse(R"({"name": "Alex"})")), (ListedPlayer{"Alex", ""}));
    EXPECT_EQ(listed_player(Json::parse(R"({"name": "Alex", "uuid": "u"})")), (ListedPlayer{"Alex", "u"}));
    EXPECT_FALSE(listed_player(Json::parse(R"({"name": 1, "uuid": "u"})")));
    EXPECT_FALSE(listed_player(Json::parse(R"("Alex")")));

    EXPECT_EQ(status_player(Json::parse(R"({"name": "A", "ping": 12})")), (StatusPlayer{"A", "", 12}));
    // A bad ping costs only the ping, not the player, so the check is on that field.
    for (auto const* ping : {"-1", "12.5", "\"12\"", "null"}) {
        SCOPED_TRACE(ping);
        EXPECT_FALSE(status_player(Json::parse(std::string(R"({"name": "A", "ping": )") + ping + "}")).ping);
    }
    EXPECT_EQ(status_player(Json::parse("3")), StatusPlayer{});
}

TEST(ListReaders, OriginFilesSkipBrokenOnes) {
    testing::TempRoot root;
    root.write("mods/good.origin.json",
               R"({"id": "good", "version": "1", "owner": "o", "repo": "r", "commit": "c", "sha256": "h"})");
    // With only "id" present the strict reader refuses the whole file.
    root.write("mods/broken.origin.json", R"({"id": "broken"})");
    std::vector<std::string> ids;
    for (auto const& entry : std::filesystem::directory_iterator(root.path() / "mods")) {
        if (auto origin = origin_file(entry)) ids.push_back(origin->id);
    }
    EXPECT_EQ(ids, std::vector<std::string>{"good"});
}

TEST(ListReaders, ResourcesArgument) {
    EXPECT_EQ(resources_argument("/base", "--resources", "/abs/res"), std::filesystem::path("/abs/res"));
    EXPECT_EQ(resources_argument("/base", "--resources", "res"), std::filesystem::path("/base/res"));
    // One letter short and one letter long show that the option must match whole.
    EXPECT_FALSE(resources_argument("/base", "--resource", "res"));
    EXPECT_FALSE(resources_argument("/base", "--resourcesx", "res"));
}

}  // namespace
}  // namespace varneth::records
