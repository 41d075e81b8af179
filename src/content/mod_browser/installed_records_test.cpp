#include "content/mod_browser/installed_records.hpp"

#include "support/temp_root.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

namespace varneth::mod_browser {
namespace {

using Json = nlohmann::ordered_json;

std::string const k_required = R"("source": "modrinth", "project": "p", "slug": "s", "title": "T", "kind": "mod",
    "version": "v", "number": "1", "file": "mods/a.jar", "checksum": "c", "page": "https://x")";

TEST(InstalledRecords, EntryReader) {
    auto entry = read_installed_entry(Json::parse("{" + k_required + "}")).value();
    EXPECT_FALSE(entry.dependency);
    EXPECT_FALSE(entry.verdict);
    EXPECT_TRUE(entry.skipped.empty() && entry.namespaces.empty());
    struct Case {
        std::string json;
        bool readable;
    } cases[] = {
        {"{" + k_required + R"(, "verdict": null})", true},
        {"{" + k_required + R"(, "skipped": null})", false},
        {"{" + k_required + R"(, "dependency": null})", false},
        {"{" + k_required + R"(, "source": "curse-forge"})", true},
        {"{" + k_required + R"(, "source": "CurseForge"})", false},
        {"{" + k_required + R"(, "kind": {"shader": null}})", true},
        {"{" + k_required + R"(, "kind": {"shader": true}})", false},
        {"{" + k_required + R"(, "kind": {"shader": null, "mod": null}})", false},
        {"{" + k_required + R"(, "kind": {}})", false},
        {R"(["varneth", "p", "s", "T", "data-pack", "v", "1", "mods/a", "c", "page"])", true},
        {R"(["varneth", "p", "s", "T", "data-pack", "v", "1", "mods/a", "c"])", false},
        {R"(["varneth", "p", "s", "T", "data-pack", "v", "1", "mods/a", "c", "page", true, null, [], [], 1])", false},
        {R"("mod")", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto read = read_installed_entry(Json::parse(c.json));
        EXPECT_EQ(bool(read), c.readable) << (read ? "" : read.error());
    }
}

TEST(InstalledRecords, ModBrowserFileDropsWhatCannotBeUsed) {
    auto entry = [](std::string const& file, std::string const& title) {
        return R"({"source": "varneth", "project": "p", "slug": "s", "title": ")" + title +
               R"(", "kind": "mod", "version": "v", "number": "1", "file": ")" + file +
               R"(", "checksum": "c", "page": "x"})";
    };
    std::string text = R"({"entries": [)" + entry("mods/a.jar", "A") + "," + entry("saves/w", "B") + "," +
                       entry("/mods/x", "C") + "," + entry("mods/../x", "D") + "," + entry("mods", "E") + "," +
                       R"({"source": "varneth"},)" + entry("varneth-native-mods/n.vmod", "F") + "]}";
    std::ostringstream warnings;
    auto list = read_installed(text, warnings).value();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].title, "A");
    EXPECT_EQ(list[1].title, "F");
    EXPECT_EQ(warnings.str(),
              "mod-browser.json: left out B, whose file saves/w isn't in a pack or mod folder\n"
              "mod-browser.json: left out C, whose file /mods/x isn't in a pack or mod folder\n"
              "mod-browser.json: left out D, whose file mods/../x isn't in a pack or mod folder\n"
              "mod-browser.json: left out E, whose file mods isn't in a pack or mod folder\n");
}

TEST(ContentRules, PathsEntriesAndSwitchedOffMods) {
    for (auto [path, content] : std::vector<std::pair<char const*, bool>>{
             {"mods/a.jar", true}, {"resourcepacks/x/y.zip", true}, {"mods//a.jar", true}, {"mods/./a.jar", true},
             {"mods", false}, {"mods/", false}, {"./mods/a.jar", false}, {"/mods/a.jar", false},
             {"mods/../a.jar", false}, {"saves/w", false}, {"mods/a\\b.jar", false}}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(is_content_path(path), content);
    }
    InstalledEntry sodium;
    sodium.project = "AANobbMI";
    sodium.slug = "sodium";
    sodium.file = "mods/sodium.jar";
    InstalledEntry pack;
    pack.project = "p2";
    pack.slug = "pack";
    pack.kind = Kind::ResourcePack;
    pack.file = "resourcepacks/p.zip";
    std::vector<InstalledEntry> entries{sodium, pack};
    EXPECT_EQ(find_installed_entry(entries, "sodium"), sodium);
    EXPECT_EQ(find_installed_entry(entries, "p2"), pack);
    EXPECT_FALSE(find_installed_entry(entries, "Sodium"));

    testing::TempRoot root;
    EXPECT_EQ(disabled_path(root.path(), sodium), root.path() / "mods/sodium.jar.disabled");
    EXPECT_TRUE(content_enabled(root.path(), sodium));
    root.write("mods/sodium.jar.disabled", "");
    EXPECT_FALSE(content_enabled(root.path(), sodium));
    root.write("resourcepacks/p.zip.disabled", "");
    EXPECT_TRUE(content_enabled(root.path(), pack));
    InstalledEntry outside = sodium;
    outside.file = "../a.jar";
    EXPECT_FALSE(disabled_path(root.path(), outside));
    EXPECT_TRUE(content_enabled(root.path(), outside));
}

}  // namespace
}  // namespace varneth::mod_browser
