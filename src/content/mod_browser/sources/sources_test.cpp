/*
 * Checks the mod browser's sources from request to result: the search path and its answers,
 * version lists and the choice among them, filter choices, project pages, ratings, repository
 * addresses and the registry's labels and shader rules. Readers that take text or JSON get it
 * inline. Tests that go through Modrinth requests first point the endpoints at a fake server, and
 * tests of the registry write an index file and name it in VARNETH_MOD_INDEX before loading. The
 * ratings table belongs to the process, so its test drops it before each stage.
 */
#include "content/mod_browser/sources/sources.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "content/mod_index/mod_index.hpp"
#include "mod_package/index/index_load.hpp"
#include "content/shader_packs/shader_api_record.hpp"
#include "support/fake_modrinth.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_browser::sources {
namespace {

using nlohmann::json;
using testing::FakeModrinth;
using testing::TempRoot;

// The facets of a search path, decoded.
std::string facets_of(std::string const& path) {
    // "facets=" is 7 characters, so `start` is the first one after it. The path must hold that
    // parameter: a failed find would wrap round to a wrong position.
    auto start = path.find("facets=") + 7;
    auto encoded = path.substr(start, path.find('&', start) - start);
    std::string text;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            // Two hex digits make one byte: "%5B" gives 0x5B, "[". The extra step of 2 and the
            // loop's own step pass over all three characters.
            text += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            text += encoded[i];
        }
    }
    return text;
}

// The outer list of facets joins its groups with "and", the alternatives inside a group with "or".
// Facets are compared as decoded text, so their order counts too, not just which ones are there.
TEST(ModrinthSearch, FacetsIndexAndLimit) {
    // Names no game version and no loader, so the path is expected to fill in the played version
    // 26.3 and all four loaders.
    SearchQuery mod{.kind = ProjectKind::Mod};
    auto server_side = mod;
    server_side.side = SearchSide::Server;
    // Showing everything drops the versions and server_side facets but keeps the loaders and the
    // client_side one, as the side is still Client.
    auto everything = mod;
    everything.show_everything = true;
    // A chosen game version takes the place of 26.3, and with the side Any no side facet is
    // expected for the pack.
    SearchQuery pack{.game_version = "1.21", .side = SearchSide::Any, .kind = ProjectKind::ResourcePack};
    // Choosing quilt also asks for fabric, while the other two loaders fall away.
    SearchQuery quilt{.loader = "quilt", .side = SearchSide::Any, .show_everything = true, .kind = ProjectKind::Mod};
    struct Case {
        char const* what;
        SearchQuery query;
        std::string facets;
    } cases[] = {
        {"mod, client",
         mod,
         R"([["project_type:mod"],["versions:26.3"],["server_side:required"],["categories:neoforge","categories:fabric","categories:forge","categories:quilt"],["client_side!=unsupported"]])"},
        {"mod, server",
         server_side,
         R"([["project_type:mod"],["versions:26.3"],["server_side:required"],["categories:neoforge","categories:fabric","categories:forge","categories:quilt"]])"},
        {"mod, everything",
         everything,
         R"([["project_type:mod"],["categories:neoforge","categories:fabric","categories:forge","categories:quilt"],["client_side!=unsupported"]])"},
        {"resource pack of a chosen version", pack, R"([["project_type:resourcepack"],["versions:1.21"],["categories!=modded"]])"},
        {"quilt", quilt, R"([["project_type:mod"],["categories:quilt","categories:fabric"]])"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(facets_of(search_path(c.query)), c.facets);
    }
    // The limit of 500 is cut to 100. A text without a chosen sort goes by relevance, and its
    // space and slash are encoded as %20 and %2F.
    SearchQuery words{.text = "a map/b", .limit = 500};
    EXPECT_TRUE(search_path(words).ends_with("&index=relevance&offset=0&limit=100&query=a%20map%2Fb"));
    // The limit of 0 is raised to 1. Without a text the order is by downloads and the path ends
    // without a query parameter.
    SearchQuery none{.limit = 0};
    EXPECT_TRUE(search_path(none).ends_with("&index=downloads&offset=0&limit=1"));
}

// One search target is answered first with a page and then with failures, so that each failure
// shows as the sentence a player reads.
TEST(ModrinthSearch, PagesAndFailures) {
    TempRoot root;
    FakeModrinth modrinth;
    modrinth.point_endpoints(root.env());
    SearchQuery query{.text = "map", .limit = 2, .kind = ProjectKind::Mod};
    // The fake answers by exact target, so it is built with the same search_path that the source
    // uses for its request.
    auto target = search_path(query);
    testing::FakeProject a{.id = "AAAA", .slug = "a", .title = "A", .type = "mod"};
    // "plugin" is no kind the browser knows. This hit must vanish from the page while still
    // counting towards the offset.
    testing::FakeProject odd{.id = "BBBB", .slug = "b", .title = "B", .type = "plugin"};
    modrinth.reply_search(target, {a, odd});
    ModrinthSource source;
    auto page = source.search_page(query).value();
    ASSERT_EQ(page.projects.size(), 1u);
    EXPECT_EQ(page.projects[0].page_url, modrinth.base_url() + "/site/mod/a");
    // Two hits came, one of them dropped. The offset moves by 2, not by the 1 project kept;
    // otherwise the next page would begin with a hit already seen.
    EXPECT_EQ(page.next_offset, 2u);
    EXPECT_FALSE(page.has_more);  // total_hits 2 equals offset + n

    struct Case {
        int status;
        std::string error;
    } cases[] = {{429, "Modrinth asks to slow down: try again in a minute."},
                 {503, "Modrinth answered 503."},
                 {404, "Modrinth answered 404."}};
    // search() asks for the same target as search_page(), so each new reply set here reaches it. A
    // 404 gets the general sentence, since a search names nothing in particular that could be
    // missing.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.status);
        modrinth.server().reply(target, testing::Reply{.body = "{}", .status = c.status});
        EXPECT_EQ(source.search(query).error(), c.error);
    }
    // Readable JSON without a list of hits is a failed search, not an empty page.
    modrinth.server().reply(target, "{\"nothing\": 1}");
    EXPECT_EQ(source.search(query).error(), "The search didn't go through.");
    // Here the request says what it wants, so the 404 names it instead of giving its status.
    EXPECT_EQ(source.project("missing").error(), "Modrinth has no project missing.");
}

// Puts versions in mixed order through the shader rules: which are listed, in what order, and what
// a pinned dependency does to one.
TEST(ModrinthVersions, ListedNewestFirstWithDependencyRules) {
    TempRoot root;
    FakeModrinth modrinth;
    modrinth.point_endpoints(root.env());
    // The digest is in capitals on purpose: the reader is expected to give it in lower case.
    auto file = [](std::string name) {
        return json{{"url", "u"}, {"filename", std::move(name)}, {"hashes", {{"sha512", "AB"}}}};
    };
    json versions = json::array({
        {{"id", "old"}, {"date_published", "2025"}, {"files", {file("a.zip")}}, {"loaders", {"iris"}}},
        {{"id", "same-1"}, {"date_published", "2026"}, {"files", {file("b.ZIP")}}, {"loaders", {"optifine"}}},
        {{"id", "same-2"}, {"date_published", "2026"}, {"files", {file("c.zip")}}, {"loaders", {"iris"}},
         {"dependencies",
          {{{"dependency_type", "required"}, {"project_id", "P"}, {"version_id", nullptr}},
           {{"dependency_type", "required"}, {"project_id", "Q"}, {"version_id", "V"}}}}},
        {{"id", "txt"}, {"date_published", "2027"}, {"files", {file("d.zip.txt")}}, {"loaders", {"iris"}}},
        {{"id", "hidden"}, {"status", "archived"}, {"date_published", "2028"}, {"files", {file("e.zip")}},
         {"loaders", {"iris"}}},
        {{"id", "no-files"}, {"date_published", "2029"}},
    });
    modrinth.server().reply("/project/S/version", versions.dump());
    // The kind decides which files count: for a shader, "b.ZIP" passes whatever its case, but
    // "d.zip.txt" doesn't, as the ending is what matters.
    SourceProject shader{.id = "S", .kind = ProjectKind::Shader};
    auto listed = ModrinthSource().versions(shader).value();
    std::vector<std::string> ids;
    for (auto const& version : listed) ids.push_back(version.id);
    // Of six versions three remain: "txt" has no zip, "hidden" is archived and "no-files" has
    // nothing to download, though these three carry the latest dates. The two of 2026 keep the
    // order of the answer, and 2025 comes last.
    EXPECT_EQ(ids, (std::vector<std::string>{"same-1", "same-2", "old"}));
    EXPECT_EQ(listed[0].files[0].sha512, "ab");
    // P is required without a version and is listed; Q is pinned to V, so it isn't listed here and
    // blocks the version below instead.
    EXPECT_EQ(listed[1].required, std::vector<std::string>{"P"});
    EXPECT_EQ(listed[1].blocked, "This version has a required dependency pinned to a specific version. The installer "
                                 "cannot honor that pin.");

    // One version by its id, the id encoded into the path.
    modrinth.server().reply("/version/a%2Fb", json{{"id", "a/b"}, {"files", {file("f.zip")}}}.dump());
    // An answer with an id but no files counts as no version, hence the failure expected below.
    modrinth.server().reply("/version/bare", json{{"id", "bare"}}.dump());
    // The call gets the plain id "a/b", and the reply is found only if the slash went out as %2F.
    EXPECT_EQ(modrinth_version("a/b").value().files[0].filename, "f.zip");
    EXPECT_EQ(modrinth_version("bare").error().text, "Modrinth: no version bare.");
}

// Builds a version with just what the choice looks at. It carries a file because pick_version
// passes over versions without one, which would hide the rule under test. The text of `blocked`
// doesn't matter, only that there is one.
SourceVersion version(std::string id, std::vector<std::string> games, std::vector<std::string> loaders,
                      bool blocked = false) {
    SourceVersion made{.id = std::move(id), .game_versions = std::move(games), .loaders = std::move(loaders)};
    made.files.push_back(SourceFile{.url = "u", .filename = "f"});
    if (blocked) made.blocked = "no";
    return made;
}

// Two tables: version_fit judges one version and gives the sentence shown with it, then
// pick_version chooses from a list by those same facts.
TEST(VersionChoice, FitAndPick) {
    // Where several game versions are listed, the newest release speaks for them: 1.20.1 and
    // 1.20.4 give "Made for 1.20.4". A snapshot such as 23w45a is no release, so a list with
    // nothing else counts as naming no version.
    struct Fitting {
        ProjectKind kind;
        std::vector<std::string> games;
        std::vector<std::string> loaders;
        Fit fit;
        std::string text;
    } fits[] = {
        {ProjectKind::ResourcePack, {"26.3"}, {"minecraft"}, Fit::Fits, ""},
        {ProjectKind::ResourcePack, {"26.3"}, {"core-shaders"}, Fit::Note,
         "Core shaders or modded features in this pack may not work in Varneth."},
        {ProjectKind::ResourcePack, {"1.20.1", "1.21"}, {}, Fit::Note,
         "Made for 1.21: it loads with vanilla's compatibility warning, and what changed since may look wrong."},
        {ProjectKind::ResourcePack, {"23w45a"}, {}, Fit::Note, "Lists no Minecraft version."},
        {ProjectKind::Mod, {"1.20.1", "1.20.4"}, {"fabric"}, Fit::Refused,
         "Made for 1.20.4: Varneth ports mods made for 1.21 and later."},
        {ProjectKind::Mod, {"1.21.1"}, {"fabric"}, Fit::Note,
         "Not checked yet: the launcher reads its jar to say what of it ports."},
        {ProjectKind::Mod, {"1.21.1"}, {"bukkit"}, Fit::Refused, "Not a Fabric, NeoForge or Forge mod."},
        {ProjectKind::DataPack, {"26.3"}, {"datapack"}, Fit::Note, std::string(datapack_support_text())},
        {ProjectKind::DataPack, {"1.21"}, {"datapack"}, Fit::Note,
         "Made for 1.21: the game may refuse it. " + std::string(datapack_support_text())},
        {ProjectKind::Mod, {"26.2"}, {"varneth"}, Fit::Refused, "Made for Varneth on 26.2."},
    };
    for (auto const& c : fits) {
        SCOPED_TRACE(::testing::PrintToString(c.games) + ::testing::PrintToString(c.loaders));
        // A kind can change the verdict for the same version: 1.21 gives a resource pack and a
        // data pack a note each, but with different sentences, and a mod for 1.21.1 waits for its
        // jar to be read.
        auto fit = version_fit(c.kind, c.games, c.loaders);
        EXPECT_EQ(fit.fit, c.fit);
        EXPECT_EQ(fit.text, c.text);
    }
    // An empty `picked` means that nothing may be installed. In the first case the version for
    // Varneth on 26.2 is refused, and the fabric one beside it isn't taken in its place even with
    // `wide`.
    struct Picking {
        char const* what;
        ProjectKind kind;
        std::vector<SourceVersion> versions;
        bool wide;
        std::optional<std::string> picked;
    } picks[] = {
        {"varneth-only versions decide", ProjectKind::Mod,
         {version("v", {"26.2"}, {"varneth"}), version("j", {"1.21.4"}, {"fabric"})}, true, std::nullopt},
        {"a blocked version is passed over", ProjectKind::Mod,
         {version("b", {"26.3"}, {"fabric"}, true), version("ok", {"26.3"}, {"forge"})}, false, "ok"},
        {"a resource pack for 1.21 only when wide", ProjectKind::ResourcePack, {version("r", {"1.21"}, {"minecraft"})},
         false, std::nullopt},
        {"wide takes it", ProjectKind::ResourcePack, {version("r", {"1.21"}, {"minecraft"})}, true, "r"},
        {"a portable mod only when wide", ProjectKind::Mod, {version("m", {"1.21.4"}, {"neoforge"})}, false,
         std::nullopt},
        {"shaders need iris or optifine", ProjectKind::Shader,
         {version("c", {"1.21"}, {"canvas"}), version("i", {"1.21"}, {"iris"})}, false, "i"},
    };
    for (auto const& c : picks) {
        SCOPED_TRACE(c.what);
        auto picked = pick_version(c.kind, c.versions, c.wide);
        // The picked version is reduced to its id, so that "none" and "the wrong one" both show
        // plainly in a failure.
        EXPECT_EQ(picked ? std::optional(picked->id) : std::nullopt, c.picked);
    }
    // "26" passes by its first number alone. "1.21-pre1" isn't made of numbers and dots only, and
    // 25.4 has a first number below 26 without being a 1.21 or later.
    EXPECT_TRUE(is_portable_java_version("26"));
    EXPECT_FALSE(is_portable_java_version("1.21-pre1"));
    EXPECT_FALSE(is_portable_java_version("25.4"));
}

// build_filter_options works on the three lists alone, so no server is needed. The last category
// has no name and must be left out.
TEST(FilterOptions, TheKindsLoadersCategoriesAndReleasesFromModrinthsTags) {
    auto categories = json::parse(R"([
        {"name": "adventure", "project_type": "mod", "header": "categories"},
        {"name": "fabric", "project_type": "mod", "header": "loaders"},
        {"name": "16x", "project_type": "resourcepack", "header": "resolutions"},
        {"name": "combat", "project_type": "resourcepack", "header": "categories"},
        {"project_type": "resourcepack", "header": "categories"}])");
    auto loaders = json::parse(R"([{"name": "fabric", "supported_project_types": ["mod", "modpack"]},
        {"name": "iris", "supported_project_types": ["shader"]}])");
    auto versions = json::parse(R"([{"version": "1.21.4", "version_type": "release"},
        {"version": "25w02a", "version_type": "snapshot"}, {"version": "1.21.1", "version_type": "release"}])");
    // Snapshot 25w02a is dropped, and the releases keep the answer's order, 1.21.4 before 1.21.1.
    auto mods = build_filter_options(ProjectKind::Mod, categories, loaders, versions);
    EXPECT_EQ(mods.loaders, std::vector<std::string>{"fabric"});
    ASSERT_EQ(mods.categories.size(), 1u);  // a loader is never a category
    EXPECT_EQ(mods.categories[0].name, "adventure");
    EXPECT_EQ(mods.game_versions, (std::vector<std::string>{"1.21.4", "1.21.1"}));
    EXPECT_TRUE(mods.tags.empty());
    // The versions here are an object instead of a list, which must give no versions rather than
    // fail. No loader supports resource packs either, so that list is empty too.
    auto packs = build_filter_options(ProjectKind::ResourcePack, categories, loaders, json::object());
    ASSERT_EQ(packs.categories.size(), 2u);
    // The answer names 16x first, but "categories" sorts before "resolutions", so combat leads.
    EXPECT_EQ(packs.categories[0].header, "categories");
    EXPECT_EQ(packs.categories[1].name, "16x");
    EXPECT_TRUE(packs.loaders.empty());
    EXPECT_TRUE(packs.game_versions.empty());
    EXPECT_EQ(filter_options(SourceNumber::CurseForge, ProjectKind::ResourcePack).error(), "not set up");
}

// Asks twice with different kinds: the first call fetches the three tag lists, the second must do
// with what was kept.
TEST(FilterOptions, ModrinthsTagsAreFetchedOnceAndFitShadersAndDataPacks) {
    TempRoot root;
    FakeModrinth modrinth;
    modrinth.point_endpoints(root.env());
    modrinth.server().reply("/tag/category", R"([{"name": "magic", "project_type": "mod", "header": "categories"},
        {"name": "cartoon", "project_type": "shader", "header": "categories"}])");
    modrinth.server().reply("/tag/loader", R"([{"name": "canvas", "supported_project_types": ["shader"]},
        {"name": "iris", "supported_project_types": ["shader"]}, {"name": "fabric", "supported_project_types": ["mod"]}])");
    modrinth.server().reply("/tag/game_version", R"([{"version": "1.21.4", "version_type": "release"}])");
    auto shaders = filter_options(SourceNumber::Modrinth, ProjectKind::Shader).value();
    // canvas supports shaders by Modrinth's own list, yet only iris is offered, in line with
    // pick_version, which passes over a canvas shader.
    EXPECT_EQ(shaders.loaders, std::vector<std::string>{"iris"});
    ASSERT_EQ(shaders.categories.size(), 1u);
    EXPECT_EQ(shaders.categories[0].name, "cartoon");
    // The lists are kept: a later opening asks nothing.
    for (auto const* path : {"/tag/category", "/tag/loader", "/tag/game_version"}) {
        // From here a new request would fail with 503, so the success below shows that none of the
        // three lists is fetched again.
        modrinth.server().reply(path, testing::Reply{.body = "{}", .status = 503});
    }
    // Data packs take their categories from the mod ones, which is why "magic" appears, and they
    // offer no loaders.
    auto datapacks = filter_options(SourceNumber::Modrinth, ProjectKind::DataPack).value();
    EXPECT_TRUE(datapacks.loaders.empty());
    ASSERT_EQ(datapacks.categories.size(), 1u);
    EXPECT_EQ(datapacks.categories[0].name, "magic");
    EXPECT_EQ(datapacks.game_versions, std::vector<std::string>{"1.21.4"});
}

// Writes an index of three projects and checks that categories come from a fixed list, while tags
// are counted over the projects of the kind asked for.
TEST(FilterOptions, TheRegistryOffersItsKindsCategoriesAndItsMostUsedTags) {
    TempRoot root;
    // Repeating `digit` 64 times gives each project a digest of the right length that differs from
    // the others'.
    auto project = [](char const* id, char const* kind, char const* tags, char const* file, char digit) {
        return fmt::format(R"({{"id": "{}", "kind": "{}", "name": "{}", "summary": "s", "license": "MIT",
            "source": "https://example.org/{}", "tags": {}, "versions": [{{"version": "1", "api": "0.2",
            "game": "26.3", "file": {{"name": "{}", "url": "https://example.org/{}", "size": 4,
            "sha256": "{}"}}}}]}})", id, kind, id, id, tags, file, file, std::string(64, digit));
    };
    auto text = fmt::format(R"({{"schema": 1, "projects": [{}, {}, {}]}})",
                            project("dusk", "shader", R"(["night", "soft", "night"])", "dusk.vshader", 'a'),
                            project("dawn", "shaderpack", R"(["soft", "bright"])", "dawn.zip", 'b'),
                            project("glass", "mod", R"(["night", "blocks"])", "glass.vmod", 'c'));
    root.env().set("VARNETH_MOD_INDEX", root.write("index.json", text).string());
    auto loaded = mod_index::load_mod_index();
    ASSERT_TRUE(loaded) << loaded.error();
    // A project whose record breaks a rule would be set aside without failing the load, so the
    // count is checked and the first reason printed.
    ASSERT_EQ((*loaded)->projects.size(), 3u) << ((*loaded)->skipped.empty() ? "" : (*loaded)->skipped[0].reason);
    auto shaders = filter_options(SourceNumber::Varneth, ProjectKind::Shader).value();
    // None of the three projects names a category, so these 18 can't have come from them.
    ASSERT_EQ(shaders.categories.size(), 18u);
    EXPECT_EQ(shaders.categories.front().name, "cartoon");
    EXPECT_EQ(shaders.categories.back().name, "screenshot");
    EXPECT_EQ(shaders.categories.front().header, "categories");
    // A tag twice in one project counts once: two projects say soft, one night, one bright.
    EXPECT_EQ(shaders.tags, (std::vector<std::string>{"soft", "bright", "night"}));
    // The index has no data pack: the fixed categories are offered all the same, but there is no
    // tag to count.
    auto datapacks = filter_options(SourceNumber::Varneth, ProjectKind::DataPack).value();
    EXPECT_EQ(datapacks.categories.size(), 18u);
    EXPECT_EQ(datapacks.categories.back().name, "worldgen");
    EXPECT_TRUE(datapacks.tags.empty());
}

// The names are picked to sit at the edges of what reads as a size, a number followed by x with a
// sign before or after it.
TEST(FilterOptions, CategoriesGoByHeaderThenNameAndResolutionsBySize) {
    auto categories = json::parse(R"([
        {"name": "16x", "project_type": "resourcepack", "header": "resolutions"},
        {"name": "other", "project_type": "resourcepack", "header": "resolutions"},
        {"name": "x16", "project_type": "resourcepack", "header": "resolutions"},
        {"name": "8x-", "project_type": "resourcepack", "header": "resolutions"},
        {"name": "512x+", "project_type": "resourcepack", "header": "resolutions"},
        {"name": "16x32", "project_type": "resourcepack", "header": "resolutions"},
        {"name": "+32x", "project_type": "resourcepack", "header": "resolutions"},
        {"name": "99999999999x", "project_type": "resourcepack", "header": "resolutions"},
        {"name": "vanilla-like", "project_type": "resourcepack", "header": "categories"},
        {"name": "combat", "project_type": "resourcepack", "header": "categories"}])");
    auto packs = build_filter_options(ProjectKind::ResourcePack, categories, json::array(), json::array());
    std::vector<std::string> order;
    for (auto const& tag : packs.categories) order.push_back(tag.header + "/" + tag.name);
    // Sizes go by number: 8, 16, 32, 512, so 8x- comes before 16x although "1" sorts before "8".
    // 16x32, 99999999999x, other and x16 aren't taken as sizes; they follow in plain name order.
    EXPECT_EQ(order, (std::vector<std::string>{"categories/combat", "categories/vanilla-like", "resolutions/8x-",
                                               "resolutions/16x", "resolutions/+32x", "resolutions/512x+",
                                               "resolutions/16x32", "resolutions/99999999999x", "resolutions/other",
                                               "resolutions/x16"}));
}

// One answer holds a good and a bad example of most fields, so that each rule of read_project_page
// shows by what is left.
TEST(ProjectPages, ModrinthsAnswerKeepsHttpsLinksAndOwnersFirstThenNames) {
    auto page = read_project_page(json::parse(R"({"body": "# Glass", "followers": 12, "updated": "2026-03-01T10:00:00Z",
        "categories": ["decoration"], "source_url": "https://github.com/ann/glass", "issues_url": "file:///etc/passwd",
        "wiki_url": "http://example.org", "discord_url": "https://discord.gg/x",
        "donation_urls": [{"platform": "Ko-fi", "url": "https://ko-fi.com/ann"}, {"url": "https://patreon.com/ann"},
                          {"platform": "Other", "url": "http://example.org/give"}],
        "gallery": [{"url": "https://cdn.modrinth.com/a.png", "title": "A"}, {"url": "javascript:void"}]})"),
                                  json::parse(R"([{"user": {"username": "bob"}, "role": "Member"},
        {"user": {"username": "ann"}, "role": "Owner"}, {"user": {"username": "bo"}, "role": "owner"},
        {"user": {"username": "Zed"}}, {"user": {}, "role": "Member"}])"));
    EXPECT_EQ(page.body, "# Glass");
    EXPECT_EQ(page.followers, 12u);
    // Source, Discord and two donations stay. The file address for issues, the http wiki and the
    // http donation are dropped.
    ASSERT_EQ(page.links.size(), 4u);
    EXPECT_EQ(page.links[0].first, "Source");
    EXPECT_EQ(page.links[1].first, "Discord");
    EXPECT_EQ(page.links[2], (std::pair<std::string, std::string>{"Donate (Ko-fi)", "https://ko-fi.com/ann"}));
    // A donation without a platform keeps its link, with nothing between the brackets.
    EXPECT_EQ(page.links[3].first, "Donate ()");
    EXPECT_EQ(page.repository, "https://github.com/ann/glass");
    // Only the exact role "Owner" puts ann first; "owner" in small letters leaves bo among the
    // rest. Capitals sort before small letters byte for byte, so Zed precedes bo, and bo precedes
    // the longer bob. The member without a username is left out.
    EXPECT_EQ(page.members, (std::vector<std::string>{"ann", "Zed", "bo", "bob"}));
    ASSERT_EQ(page.gallery.size(), 1u);
    // Neither argument has the expected shape, and the page is simply empty.
    EXPECT_TRUE(read_project_page(json::array(), json()).links.empty());
}

// A pack that requires a mod, that mod, one that asks for nothing and one of the earlier system
// cover each part of the page text, including the parts that must be absent.
TEST(ProjectPages, ARegistryPageSaysWhatItMayDoAndWhichModsComeWithIt) {
    auto digest = std::string(64, 'a');
    // The underscore in `requires_` is needed because `requires` is a keyword in C++20.
    auto version = [&](char const* number, char const* capabilities, std::string requires_, char const* file = "f.vmod") {
        return fmt::format(R"({{"version": "{}", "api": "1", "game": "26.3", "capabilities": {}, "requires": {},
            "file": {{"name": "{}", "url": "https://example.org/{}", "size": 5, "sha256": "{}"}}}})",
                           number, capabilities, requires_, file, file, digest);
    };
    auto project = [&](char const* id, char const* kind, char const* name, std::string versions) {
        return fmt::format(R"({{"id": "{}", "kind": "{}", "name": "{}", "summary": "s", "description": "All about {}.",
            "license": "MIT", "source": "https://example.org/{}", "versions": [{}]}})",
                           id, kind, name, name, id, versions);
    };
    // The id and version must match the "glass" project below, or own_index_page_body would leave
    // it out of the list. The digest is the one that its file carries.
    auto requires_ = fmt::format(R"([{{"id": "glass", "version": "1.0", "sha256": "{}"}}])", digest);
    auto text = fmt::format(R"({{"schema": 1, "projects": [{}, {}, {}, {}]}})",
                            project("pack", "modpack", "Pack", version("1", "[]", requires_, "f.vpack")),
                            project("glass", "mod", "Glass", version("1.0", R"(["registries"])", "[]")),
                            project("plain", "mod", "Plain", version("1.0", "[]", "[]")),
                            project("old", "mod", "Old", version("1.0", R"(["hooks"])", "[]")));
    auto index = mod_package::index::load_index(text, false);
    ASSERT_TRUE(index) << index.error();
    auto const* pack = mod_package::index::find_project(*index, "pack");
    auto const* glass = mod_package::index::find_project(*index, "glass");
    auto const* plain = mod_package::index::find_project(*index, "plain");
    std::string skipped;
    // Collects why entries were set aside, so that a failed assertion below tells which record the
    // reader refused.
    for (auto const& entry : index->skipped) skipped += entry.project + ": " + entry.reason + "\n";
    ASSERT_TRUE(pack && glass && plain) << skipped;
    // The pack itself names no capability and so gets no "What it may do"; what glass may do
    // stands behind its name and version instead.
    EXPECT_EQ(own_index_page_body(*index, *pack),
              "All about Pack.\n\n## Its mods\n\nInstalled with it into its own profile, each checked:\n\n"
              "- Glass 1.0: may add blocks, items, mob effects and entity types to your worlds\n");
    EXPECT_EQ(own_index_page_body(*index, *glass),
              "All about Glass.\n\n## What it may do\n\n- May add blocks, items, mob effects and entity types to your "
              "worlds\n");
    // With neither capabilities nor requirements the text is the description alone, without
    // headings or blank lines after it.
    EXPECT_EQ(own_index_page_body(*index, *plain), "All about Plain.");
    // The mod made for the earlier mod system is the one the lists hide.
    EXPECT_EQ(hidden_earlier_count(*index), 1u);
}

// Each entry but the first tests one rule: an average of 5 and a count of 1 lie just inside the
// limits, 5.5 and 0 outside. "Upper" and "has-hyphen" are no valid mod ids, and "text" gives its
// average as a string.
TEST(OwnIndexRatings, EntriesThatBreakTheRulesAreSkipped) {
    auto table = read_rating_entries(R"({"projects": {
        "glass": {"average": 4.26, "count": 12},
        "five": {"average": 5, "count": 1},
        "over": {"average": 5.5, "count": 3},
        "none": {"average": 4, "count": 0},
        "Upper": {"average": 4, "count": 2},
        "has-hyphen": {"average": 4, "count": 2},
        "text": {"average": "4", "count": 2},
        "again": {"average": 2, "count": 2},
        "again": {"average": 3, "count": 9}}})");
    // Of two equal keys the JSON parser keeps the later one, so "again" has 9 ratings of 3. The
    // averages can be compared exactly because both sides are rounded to float.
    std::map<std::string, Rating> expected{
        {"glass", {12, 4.26f}}, {"five", {1, 5.0f}}, {"again", {9, 3.0f}}};
    EXPECT_EQ(table, expected);
    // Text that doesn't parse, a `projects` that is a list, and a document that is no object all
    // give an empty table rather than a failure.
    for (auto const* text : {"not json", R"({"projects": []})", "[]"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(read_rating_entries(text).empty());
    }
}

// Goes through the states of the process's table in turn: no address, a loaded file, a changed
// file within the ten minutes, and a failed load.
TEST(OwnIndexRatings, TheTableLoadsFromTheVariableAndOnlyThen) {
    TempRoot root;
    root.env().set("VARNETH_MOD_INDEX", root.write("index.json", R"({"schema": 1, "projects": []})").string());
    // Tests in the same process may have left a table behind, and within its ten minutes
    // refresh_ratings would keep it.
    forget_ratings();
    // A local index and no ratings address: nothing is asked and nothing is known.
    refresh_ratings();
    EXPECT_EQ(rating_of("glass").state, RatingLookup::State::Unknown);

    forget_ratings();
    // The value is a path, not an https address, so refresh_ratings reads it as a file and needs
    // no network.
    root.env().set("VARNETH_MOD_RATINGS", root.write("ratings.json", R"({"projects": {"glass": {"average": 4.5, "count": 1000}}})").string());
    refresh_ratings();
    auto glass = rating_of("glass");
    EXPECT_EQ(glass.state, RatingLookup::State::Rated);
    EXPECT_EQ(glass.rating, (Rating{1000, 4.5f}));
    // A table is loaded but has no wool: None, where the same question without a table gives
    // Unknown.
    EXPECT_EQ(rating_of("wool").state, RatingLookup::State::None);
    // Within ten minutes the table stands, whatever the file says now.
    root.write("ratings.json", "{}");
    // A second load would read "{}" and make an empty table, turning glass to None. That it stays
    // Rated shows the file wasn't read again.
    refresh_ratings();
    EXPECT_EQ(rating_of("glass").state, RatingLookup::State::Rated);

    // Without this the table loaded above would still be fresh, and the missing file would never
    // be tried.
    forget_ratings();
    root.env().set("VARNETH_MOD_RATINGS", (root.path() / "missing.json").string());
    refresh_ratings();
    EXPECT_EQ(rating_of("glass").state, RatingLookup::State::Unknown) << "a failed load is no table";
    EXPECT_EQ(rating_sign_in_url("glass"), "https://varneth.dev/api/mods/auth/login?back=/mods/glass");
}

// Good addresses come first, with what is cut from them; then those refused, each for one flaw in
// owner, name, host or scheme.
TEST(OwnIndexRepositories, TheAddressIsCheckedAndMadeCanonical) {
    struct Case {
        char const* address;
        std::optional<std::string> canonical;
    };
    Case const cases[] = {
        {"https://github.com/ann/glass", "https://github.com/ann/glass"},
        {"https://github.com/ann/glass.git", "https://github.com/ann/glass"},
        {"https://github.com/ann/glass/tree/main?x=1#top", "https://github.com/ann/glass"},
        {"https://github.com/ann/glass#readme", "https://github.com/ann/glass"},
        {"https://github.com/a-b/glass_2.x", "https://github.com/a-b/glass_2.x"},
        {"https://github.com/ann", std::nullopt},
        {"https://github.com/ann/", std::nullopt},
        {"https://github.com/-ann/glass", std::nullopt},
        {"https://github.com/ann-/glass", std::nullopt},
        {"https://github.com/a--b/glass", std::nullopt},
        {"https://github.com/ann/.hidden", std::nullopt},
        {"https://github.com/ann/.git", std::nullopt},
        {"https://github.com/ann/gl ass", std::nullopt},
        {"https://github.company.com/ann/glass", std::nullopt},
        {"http://github.com/ann/glass", std::nullopt},
    };
    // An owner may not begin or end with a hyphen or hold two in a row, and a name may not begin
    // with a dot. For ".git" nothing would be left as a name. Only the exact host over https
    // counts, so a longer host name is refused.
    for (auto const& c : cases) EXPECT_EQ(canonical_repo_url(c.address), c.canonical) << c.address;
    // Both sides of each length limit: an owner of 39 characters passes and one of 40 doesn't, a
    // name of 100 passes and one of 101 doesn't.
    EXPECT_TRUE(canonical_repo_url("https://github.com/" + std::string(39, 'a') + "/g"));
    EXPECT_FALSE(canonical_repo_url("https://github.com/" + std::string(40, 'a') + "/g"));
    EXPECT_TRUE(canonical_repo_url("https://github.com/ann/" + std::string(100, 'g')));
    EXPECT_FALSE(canonical_repo_url("https://github.com/ann/" + std::string(101, 'g')));
}

// A star count is shown only with a repository to go with it, and 0 is treated as no count rather
// than shown as zero.
TEST(OwnIndexRepositories, StarsCountOnlyForARepositoryTheCodeHostCouldHold) {
    struct Case {
        char const* source;
        std::uint64_t stars;
        std::optional<std::uint64_t> shown;
    };
    Case const cases[] = {
        {"https://github.com/ann/glass", 12, 12},
        {"https://github.com/ann/glass", 0, std::nullopt},
        {"https://example.org/ann/glass", 12, std::nullopt},
        {"", 12, std::nullopt},
    };
    for (auto const& c : cases) {
        mod_package::index::Project project;
        // Only the two fields repo_stars is tested on are set; the rest of the project keeps its
        // defaults, so no index has to be loaded.
        project.source = c.source;
        project.stars = c.stars;
        EXPECT_EQ(repo_stars(project), c.shown) << c.source << " " << c.stars;
    }
}

// One native mod and one plain mod are enough to see the labels at both ends of the list, from who
// made it to what it may do.
TEST(OwnIndexLabels, AuthorshipSignatureAndTheBuildANativeModWasMadeFor) {
    testing::TempRoot root;
    // Forty equal letters have the length of a commit id. The native mod names it after its API
    // number as the build it was made for, which leads to the label "Built for another Varneth
    // version".
    auto commit = std::string(40, 'c');
    auto text = fmt::format(R"({{"schema": 1, "projects": [
        {{"id": "sky", "kind": "native-mod", "name": "Sky", "summary": "s", "license": "MIT", "authors": ["Varneth"],
          "source": "https://github.com/varneth-labs/sky", "versions": [{{"version": "1", "api": "0.1/{}",
          "game": "26.3", "file": {{"name": "sky.vmod", "url": "https://example.org/sky.vmod", "size": 4,
          "sha256": "{}"}}}}]}},
        {{"id": "glass", "kind": "mod", "name": "Glass", "summary": "s", "license": "MIT", "authors": ["Ann", "Bo"],
          "source": "https://github.com/varneth-labs/glass", "versions": [{{"version": "1", "api": "1",
          "game": "26.3", "file": {{"name": "g.vmod", "url": "https://example.org/g.vmod", "size": 4,
          "sha256": "{}"}}}}]}}]}})",
                            commit, std::string(64, 'a'), std::string(64, 'b'));
    root.env().set("VARNETH_MOD_INDEX", root.write("index.json", text).string());
    auto loaded = mod_index::load_mod_index();
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ((*loaded)->projects.size(), 2u) << ((*loaded)->skipped.empty() ? "" : (*loaded)->skipped[0].reason);
    // The whole list is compared, so a label added or moved fails here. Sky counts as made by
    // Varneth because it has that one author and its source lies under the project's organisation.
    EXPECT_EQ(project_labels("sky"),
              (std::vector<std::string>{
                  "Made by Varneth", "Not signed by its author: Varneth checks the download arrives complete and unchanged",
                  "Native code: it is built into the game and runs with full access to your computer. Its source was "
                  "reviewed before it was listed",
                  "Built for another Varneth version"}));
    auto glass = project_labels("glass");
    // front() and back() on an empty list would be undefined, so the test stops here if there are
    // no labels.
    ASSERT_FALSE(glass.empty());
    // The source lies under the same organisation as sky's, but the authors are others: the
    // address alone doesn't make it Varneth's own.
    EXPECT_EQ(glass.front(), "Made by Ann, Bo, not by the Varneth project");
    EXPECT_EQ(glass.back(), "Asks for nothing beyond its own log");
    EXPECT_TRUE(project_labels("missing").empty());
}

// Follows three projects through the offered version, the note and the blocked text, first with
// the shader API served by default and then with one that a game reports.
TEST(OwnIndexShaders, OnlyVersionsOfTheServedShaderApiAreOffered) {
    testing::TempRoot root;
    auto version = [](char const* number, char const* api, char const* file = "s.vshader") {
        return fmt::format(R"({{"version": "{}", "api": "{}", "game": "26.3", "file": {{"name": "{}",
            "url": "https://example.org/{}", "size": 4, "sha256": "{}"}}}})",
                           number, api, file, file, std::string(64, 'a'));
    };
    auto project = [&](char const* id, char const* kind, std::string const& versions) {
        return fmt::format(R"({{"id": "{}", "kind": "{}", "name": "{}", "summary": "s", "license": "MIT",
            "source": "https://example.org/{}", "versions": [{}]}})", id, kind, id, id, versions);
    };
    // glow has a version for 0.3 before one for 0.2, future only one for 0.5, and glass is a mod
    // that names 0.3. With 0.2 served these are the cases of a choice, no choice, and no shader at
    // all.
    auto text = R"({"schema": 1, "projects": [)" + project("glow", "shader", version("2", "0.3") + ", " + version("1", "0.2")) +
                ", " + project("future", "shader", version("1", "0.5")) + ", " +
                project("glass", "mod", version("1", "0.3", "glass.vmod")) + "]}";
    root.env().set("VARNETH_MOD_INDEX", root.write("index.json", text).string());
    auto loaded = mod_index::load_mod_index();
    ASSERT_TRUE(loaded) << loaded.error();
    // The first dereference opens the result, the second the pointer in it. The references and
    // pointers taken below lead into that index, so `loaded` must outlive them.
    auto const& index = **loaded;
    ASSERT_EQ(index.projects.size(), 3u) << (index.skipped.empty() ? "" : index.skipped[0].reason);
    // The positions follow the order in the text, which holds only because the count of 3 was
    // asserted just before.
    auto const& glow = index.projects[0];
    auto const& future = index.projects[1];
    auto const& glass = index.projects[2];

    auto const* offered = installable_version(index, glow);
    ASSERT_TRUE(offered);
    // Version 2 comes first in the list but needs 0.3, so the choice falls through to version 1.
    EXPECT_EQ(offered->version, "1");
    // One installable version is enough for the project to carry no note, even though its first
    // one is blocked.
    EXPECT_FALSE(source_project_of(index, glow)->note);
    EXPECT_EQ(source_version_of(index, glow, glow.versions[0]).blocked, "needs shader API 0.3; this Varneth serves 0.2");
    EXPECT_FALSE(source_version_of(index, glow, glow.versions[1]).blocked);

    EXPECT_FALSE(installable_version(index, future));
    // With no version left to offer, the reason moves up to the project as its note.
    EXPECT_EQ(source_project_of(index, future)->note, "Made for shader API 0.5: this Varneth serves 0.2.");
    // Only shaders are matched by their API.
    ASSERT_TRUE(installable_version(index, glass));
    // Its "0.3" is the same text that blocks glow's first version, yet a mod isn't measured
    // against the served shader API.
    EXPECT_FALSE(source_version_of(index, glass, glass.versions[0]).blocked);

    // An operation on a game that answered serves what that game said.
    {
        // Until the block ends, this thread sees 0.2 and 0.3 as served, which is what the changed
        // answers below rest on.
        shader_packs::ShaderApiScope scope(root.path() / "game", [] {
            return shader_packs::CurrentShaderApi{std::nullopt, {{"0.2", "0.3"}, std::nullopt}};
        });
        offered = installable_version(index, glow);
        ASSERT_TRUE(offered);
        // The same index now offers version 2: the choice is made anew on each call and not stored
        // with the project.
        EXPECT_EQ(offered->version, "2");
        EXPECT_FALSE(source_version_of(index, glow, glow.versions[0]).blocked);
        // Even with 0.3 added, 0.5 isn't served, and the note lists both served numbers.
        EXPECT_EQ(source_project_of(index, future)->note, "Made for shader API 0.5: this Varneth serves 0.2, 0.3.");
        // The scope is still alive here, so the other thread would see 0.3 if the record were
        // shared. Joining at once keeps the locals captured by reference valid while it runs.
        std::thread([&] {
            EXPECT_EQ(source_version_of(index, glow, glow.versions[0]).blocked,
                      "needs shader API 0.3; this Varneth serves 0.2")
                << "another thread keeps its own record";
        }).join();
    }
    // With the scope gone the default is back, and so is version 1.
    EXPECT_EQ(installable_version(index, glow)->version, "1");
}

}  // namespace
}  // namespace varneth::mod_browser::sources
