/*
 * Checks how loader names are read, how versions are ordered and picked, and how each service's
 * list becomes a sorted one. The first tests call the plain functions with values written in
 * place. The `LoaderLists` tests register canned replies on a local server and go through
 * `loader_versions` with that server's fetcher and hosts, so requests, parsing and error sentences
 * are covered together. Within a test, replies add up: several expectations depend on what was, or
 * was not yet, registered above them.
 */
#include <gtest/gtest.h>

#include "game/loaders/loader_versions.hpp"
#include "support/test_loader_services.hpp"

namespace varneth::loaders {
namespace {

using testing_services::LoaderServices;

TEST(LoaderNames, ParseLoader) {
    EXPECT_EQ(parse_loader(" NeoForge ").value(), LoaderKind::Neoforge);
    EXPECT_EQ(parse_loader("QUILT").value(), LoaderKind::Quilt);
    // Only the surrounding space and the case are forgiven. A hyphen inside the name is not, and
    // the message repeats the trimmed text in the case it was typed.
    EXPECT_EQ(parse_loader("neo-forge").error(), "No mod loader neo-forge: fabric, quilt, forge or neoforge.");
    EXPECT_EQ(parse_loader(" NONE ").error(), "No mod loader NONE: fabric, quilt, forge or neoforge.");
    JavaGame game{"1.21", {}, {}, "", Loader{LoaderKind::Quilt, "0.26"}, {}};
    EXPECT_EQ(content_target(game), (ContentTarget{"1.21", "quilt"}));
    game.loader.reset();
    EXPECT_EQ(content_target(game), (ContentTarget{"1.21", std::nullopt}));
}

TEST(LoaderVersionOrder, ReleasesPreReleasesAndNumbers) {
    std::vector<char const*> ascending = {"0.9.9", "1.0.0-beta.1", "1.0.0-beta.2", "1.0.0-beta.9", "1.0.0-beta.10",
                                          "1.0.0", "1.0.0.1", "47.1.0", "47.1.3"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        SCOPED_TRACE(ascending[i]);
        EXPECT_LT(version_sort_key(ascending[i]), version_sort_key(ascending[i + 1]));
    }
    // Build metadata after a "+" doesn't count, so the two keys are equal and not merely
    // neighbours.
    EXPECT_EQ(version_sort_key("1.0+build.5"), version_sort_key("1.0"));
}

TEST(LoaderVersionPick, LatestStableOrExact) {
    std::vector<LoaderVersion> unstable = {{"0.2-beta", false}, {"0.1-beta", false}};
    // With nothing stable listed the latest is the first listed; a beta is taken when named.
    EXPECT_EQ(choose_loader_version(LoaderKind::Fabric, unstable, std::nullopt).value(), "0.2-beta");
    EXPECT_EQ(choose_loader_version(LoaderKind::Fabric, unstable, " latest ").value(), "0.2-beta");
    // With no version wanted the message still needs a word for it and says "latest".
    EXPECT_EQ(choose_loader_version(LoaderKind::Neoforge, {}, std::nullopt).error(),
              "NeoForge has no loader latest for this Minecraft version.");
    EXPECT_EQ(choose_loader_version(LoaderKind::Fabric, unstable, " 0.1-beta ").value(), "0.1-beta");
    // The search uses the trimmed text but the message quotes the wanted one as given, hence the
    // doubled spaces around the 9.
    EXPECT_EQ(choose_loader_version(LoaderKind::Quilt, unstable, " 9 ").error(),
              "Quilt has no loader  9  for this Minecraft version.");
    // The newer beta comes first in the list and must be passed over for the stable build behind
    // it.
    std::vector<LoaderVersion> mixed = {{"0.3-beta", false}, {"0.2", true}};
    EXPECT_EQ(choose_loader_version(LoaderKind::Forge, mixed, "latest").value(), "0.2");
}

class LoaderLists : public ::testing::Test {
protected:
    // Declared before `services`, whose initialiser reads it.
    testing::TempRoot root;
    LoaderServices services{root.env()};
};

TEST_F(LoaderLists, FabricAndQuiltFromTheMetaServices) {
    // Listed oldest first, so the expected order proves the sorting. 0.15.11 has no dash yet stays
    // unstable because the list says so; 0.16.0 and the beta carry no flag and are judged by the
    // dash; the entry without a loader disappears.
    services.server.reply("/fabric/v2/versions/loader/1.21",
                          R"([{"loader":{"version":"0.15.11","stable":false}},{"loader":{"version":"0.16.0"}},
                              {"loader":{"version":"0.17.0-beta.1"}},{"other":1}])");
    EXPECT_EQ(loader_versions(LoaderKind::Fabric, "1.21", services.fetcher(), services.hosts()).value(),
              (std::vector<LoaderVersion>{{"0.17.0-beta.1", false}, {"0.16.0", true}, {"0.15.11", false}}));
    EXPECT_EQ(resolve_loader_version("fabric", "1.21", std::nullopt, services.fetcher(), services.hosts()).value(),
              (Loader{LoaderKind::Fabric, "0.16.0"}));

    // A version the service does not know at all: no loader; one it knows: the answer.
    services.server.reply("/quilt/v3/versions/game", R"([{"version":"1.21"},{"version":"1.20.1"}])");
    // No list is registered for 9.9, so the server answers 404. The game list above is readable
    // and lacks 9.9, which turns that answer into the sentence about having no loader.
    EXPECT_EQ(loader_versions(LoaderKind::Quilt, "9.9", services.fetcher(), services.hosts()).error(),
              "Quilt has no loader for Minecraft 9.9.");
    // The same 404, but 1.21 is in the game list, so the service's own answer has to come through.
    std::string url = services.hosts().quilt_meta + "/versions/loader/1.21";
    EXPECT_EQ(loader_versions(LoaderKind::Quilt, "1.21", services.fetcher(), services.hosts()).error(),
              url + " answered 404");
    services.server.reply("/quilt/v3/versions/loader/1.20", "{}");
    EXPECT_EQ(loader_versions(LoaderKind::Quilt, "1.20", services.fetcher(), services.hosts()).error(),
              "The loader's version list is not a list");
}

TEST_F(LoaderLists, ForgeWithPromotionsAndNeoForgePrefixes) {
    // The document breaks off before its outer tags are closed, and one version has spaces around
    // it: the scan needs just the version tags and trims what is between them. 1.20.10 is there to
    // catch a prefix taken without its dash.
    services.server.reply("/forge/net/minecraftforge/forge/maven-metadata.xml",
                          "<metadata><versioning><versions><version>1.20.1-47.1.3</version>"
                          "<version> 1.20.1-47.1.0 </version><version>1.20.1-47.0.1</version>"
                          "<version>1.20.10-50.0.0</version><version>1.19.2-43.2.0</version></versions>");
    // No promotions are registered yet, so that request fails; the list must still come back, with
    // every build stable.
    EXPECT_EQ(loader_versions(LoaderKind::Forge, "1.20.1", services.fetcher(), services.hosts()).value(),
              (std::vector<LoaderVersion>{{"47.1.3", true}, {"47.1.0", true}, {"47.0.1", true}}));
    services.server.reply("/forge-files/net/minecraftforge/forge/promotions_slim.json",
                          R"({"promos":{"1.20.1-recommended":"47.1.0","1.20.1-latest":"47.1.3"}})");
    // With 47.1.0 recommended, the newer 47.1.3 loses its stable mark. The "1.20.1-latest" entry
    // has no influence.
    EXPECT_EQ(loader_versions(LoaderKind::Forge, "1.20.1", services.fetcher(), services.hosts()).value(),
              (std::vector<LoaderVersion>{{"47.1.3", false}, {"47.1.0", true}, {"47.0.1", true}}));

    // 210.1.0 must not turn up for 1.21, whose prefix is "21.0.", and 21.0.10 has to rank above
    // 21.0.2 by number.
    services.server.reply("/neoforge/api/maven/versions/releases/net/neoforged/neoforge",
                          R"({"versions":["21.0.1-beta","21.0.10","21.1.5","210.1.0","26.1.0.3","21.0.2"]})");
    // Only Minecraft 1.20.1 reads this list. The 1.20.2 entry and the bare number 7 must be
    // skipped without failing the rest.
    services.server.reply("/neoforge/api/maven/versions/releases/net/neoforged/forge",
                          R"({"versions":["1.20.1-47.1.106","1.20.2-48.0.1",7]})");
    struct Case {
        char const* minecraft;
        std::vector<LoaderVersion> expected;
    };
    for (Case const& c : std::vector<Case>{
             {"1.21", {{"21.0.10", true}, {"21.0.2", true}, {"21.0.1-beta", false}}},
             {"1.21.1", {{"21.1.5", true}}},
             {"26.1", {{"26.1.0.3", true}}},
             {"1.20.1", {{"47.1.106", true}}},
         }) {
        SCOPED_TRACE(c.minecraft);
        EXPECT_EQ(loader_versions(LoaderKind::Neoforge, c.minecraft, services.fetcher(), services.hosts()).value(),
                  c.expected);
    }
    // "21-pre1" is no plain number, so no prefix is formed and the empty list becomes the usual
    // sentence.
    EXPECT_EQ(loader_versions(LoaderKind::Neoforge, "1.21-pre1", services.fetcher(), services.hosts()).error(),
              "NeoForge has no loader for Minecraft 1.21-pre1.");
}

TEST_F(LoaderLists, RedirectsLeadToHttpsOnly) {
    // A second server on a plain http address. The fetcher accepts loopback when asked for it
    // directly, as the other tests do, but a redirect gets no such exception.
    testing::CannedServer plain;
    plain.reply("/list", "[]");
    services.server.reply("/fabric/v2/versions/loader/1.21", testing::Reply{"", 302, {{"Location", plain.base_url() + "/list"}}});
    auto refused = loader_versions(LoaderKind::Fabric, "1.21", services.fetcher(), services.hosts());
    ASSERT_FALSE(refused);
    // The server answered: the refusal is the downloader's sentence with the address, no
    // missing connection.
    EXPECT_EQ(refused.error(), services.server.base_url() + "/fabric/v2/versions/loader/1.21: Redirect target must use HTTPS");
    // The refusal must come before the redirect is followed, so the second server sees no request
    // at all.
    EXPECT_FALSE(plain.was_asked("/list"));
}

}  // namespace
}  // namespace varneth::loaders
