/*
 * Runs the Fabric install against a local canned server, with a temporary root serving as the
 * game's parent folder. One test follows a good profile to its end: libraries on disk, the
 * document written, the marker set, and a second call that makes no request. The other feeds
 * broken profiles one by one and expects an exact sentence for each. A test must register its
 * replies before it calls the install, since the profile and the libraries are asked for during
 * that call.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "game/loaders/loader_profile.hpp"
#include "support/test_loader_services.hpp"

namespace varneth::loaders {
namespace {

using nlohmann::ordered_json;
using testing_services::LoaderServices;

class FabricProfile : public ::testing::Test {
protected:
    // The defaults here, the path in `serve_profile` and the "inheritsFrom" of `profile_with` all
    // name Minecraft 1.20.1 and have to change together, or a good profile is refused.
    LoaderInstall install(std::string minecraft = "1.20.1") {
        return LoaderInstall{Loader{LoaderKind::Fabric, "0.16.0"}, std::move(minecraft), root.path() / "game", "java",
                             services.hosts(), {}};
    }

    // The path is fixed, so calling this again swaps the profile for the next install; the refusal
    // table depends on that.
    void serve_profile(ordered_json const& profile) {
        services.server.reply("/fabric/v2/versions/loader/1.20.1/0.16.0/profile/json", profile.dump());
    }

    // With the defaults the profile is one the install accepts, so a test overrides just the part
    // it wants to break.
    ordered_json profile_with(ordered_json libraries, std::string inherits = "1.20.1",
                              std::string id = "fabric-loader-0.16.0-1.20.1") {
        return ordered_json{{"id", id}, {"inheritsFrom", inherits}, {"mainClass", "net.fabricmc.Main"},
                            {"libraries", std::move(libraries)}};
    }

    // Must stay above `services`, which is built from `root.env()`: members are initialised in the
    // order they are declared.
    testing::TempRoot root;
    LoaderServices services{root.env()};
    std::vector<std::string> lines;
    InstallProgress progress = [this](std::string const& line) { lines.push_back(line); };
};

TEST_F(FabricProfile, LibrariesCheckedAndDocumentWritten) {
    std::string central = "central jar";
    std::string own = "own jar";
    services.server.reply("/central/maven2/org/ow2/asm/9.7/asm-9.7.jar", central);
    // The digest is followed by a file name here, so the install must take the digest alone out of
    // the reply for the check to pass.
    services.server.reply("/central/maven2/org/ow2/asm/9.7/asm-9.7.jar.sha1", java::sha1_hex(central) + "  asm.jar\n");
    services.server.reply("/fabric-maven/net/fabricmc/loader/0.16.0/loader-0.16.0.jar", own);
    // The two libraries take different roads. The first has just a name, so its address is on the
    // central repository and its digest comes from the ".sha1" beside the jar; the second brings
    // its own repository and digest. The three slashes after that repository must shrink to one in
    // the written address.
    serve_profile(profile_with(ordered_json::array(
        {ordered_json{{"name", "org.ow2:asm:9.7"}},
         ordered_json{{"name", "net.fabricmc:loader:0.16.0"}, {"url", services.server.base_url() + "/fabric-maven///"},
                      {"sha1", java::sha1_hex(own)}}})));
    auto id = ensure_loader_profile(install(), services.fetcher(), progress);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(*id, "fabric-loader-0.16.0-1.20.1");
    fs::path game = root.path() / "game";
    EXPECT_EQ(base::read_whole_file(game / "libraries/org/ow2/asm/9.7/asm-9.7.jar").value(), central);
    auto document = ordered_json::parse(base::read_whole_file(game / "versions" / *id / (*id + ".json")).value());
    // Comparing the dumped text also pins the order of the keys: path, url, sha1.
    EXPECT_EQ(document["libraries"][1]["downloads"].dump(),
              ordered_json({{"artifact",
                             {{"path", "net/fabricmc/loader/0.16.0/loader-0.16.0.jar"},
                              {"url", services.server.base_url() + "/fabric-maven/net/fabricmc/loader/0.16.0/loader-0.16.0.jar"},
                              {"sha1", java::sha1_hex(own)}}}})
                  .dump());
    EXPECT_EQ(document["mainClass"], "net.fabricmc.Main");
    EXPECT_EQ(lines, std::vector<std::string>{"Downloading Fabric 0.16.0 (2 libraries)"});
    EXPECT_TRUE(fs::is_regular_file(game / "versions" / *id / ".downloaded"));

    // With the marker in place nothing is fetched, not even the profile.
    services.server.forget_seen();
    ASSERT_TRUE(ensure_loader_profile(install(), services.fetcher(), progress));
    // The record was cleared just before the second call, so an empty list speaks for that call
    // alone.
    EXPECT_TRUE(services.server.seen().empty());
}

// Calls `install_loader_profile` directly, so the marker check of `ensure_loader_profile` plays no
// part in the refusals.
TEST_F(FabricProfile, Refusals) {
    struct Case {
        ordered_json profile;
        std::string error;
    };
    std::string http_url = "http://example.com/maven/a/b/1/b-1.jar";
    // Some cases lack more than one thing and so fix the order of the checks: the Minecraft
    // version comes before the id, and the id before the libraries. The third case has neither id
    // nor libraries, and the id is what gets reported.
    std::vector<Case> cases = {
        {profile_with(ordered_json::array(), "1.20"), "Fabric's profile is for \"1.20\", not Minecraft 1.20.1"},
        {ordered_json{{"id", "x"}, {"libraries", ordered_json::array()}},
         "Fabric's profile is for null, not Minecraft 1.20.1"},
        {ordered_json{{"inheritsFrom", "1.20.1"}}, "Fabric's profile has no id"},
        {ordered_json{{"inheritsFrom", "1.20.1"}, {"id", "x"}}, "Fabric's profile has no libraries"},
        {profile_with(ordered_json::array(), "1.20.1", "../escape"), "Unsafe path \"../escape\" in the version file"},
        {profile_with(ordered_json::array({ordered_json{{"sha1", "00"}}})), "A library has no name"},
        {profile_with(ordered_json::array({ordered_json{{"name", "a:b"}}})), "Bad library name \"a:b\""},
        {profile_with(ordered_json::array({ordered_json{{"name", "a:b:1"}, {"url", "http://example.com/maven/"}}})),
         http_url + " is not an https address"},
        {profile_with(ordered_json::array({ordered_json{{"name", "a:b:1"}, {"url", services.server.base_url() + "/m"}, {"sha1", ""}}})),
         services.server.base_url() + "/m/a/b/1/b-1.jar is not the one Varneth pins (sha1 " +
             java::sha1_hex("") + ")"},
    };
    services.server.reply("/m/a/b/1/b-1.jar", "");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.error);
        serve_profile(c.profile);
        EXPECT_EQ(install_loader_profile(install(), services.fetcher(), progress).error(), c.error);
    }
    EXPECT_FALSE(fs::exists(root.path() / "escape"));
    // All cases share one game folder, so this single check after the loop shows that none of the
    // refusals left a document behind.
    EXPECT_FALSE(fs::exists(root.path() / "game/versions"));
}

}  // namespace
}  // namespace varneth::loaders
