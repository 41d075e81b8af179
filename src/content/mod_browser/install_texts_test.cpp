// Texts after installing content and porting a modpack.
#include "content/mod_browser/install_texts.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_browser {
namespace {

TEST(InstallTexts, PackMessagesAndCapabilities) {
    // The whole English sentence is compared, so this holds only while i18n hands back the source
    // text.
    auto shader = "Installed X, checksums checked. Turn it on in the game under Options > Video Settings > Shaders > "
                  "Shader Packs.";
    auto resource = "Installed X, checksums checked. Turn it on in the game: Options > Resource Packs.";
    EXPECT_EQ(installed_pack_message(ContentKind::ShaderPack, ContentSource::Modrinth, "X"), shader);
    // The kind stays ShaderPack and just the source changes, which shows that the kind alone
    // doesn't pick the shader menu.
    EXPECT_EQ(installed_pack_message(ContentKind::ShaderPack, ContentSource::VarnethIndex, "X"), resource);
    EXPECT_EQ(installed_pack_message(ContentKind::ShaderPack, ContentSource::CurseForge, "X"), resource);
    // The entry already in lines must survive, as capability_lines appends.
    std::vector<std::string> lines{"first"};
    std::vector<Capability> capabilities{Capability::Registries};
    capability_lines(capabilities, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "May add blocks, items, mob effects and entity types to your worlds"}));
}

TEST(InstallTexts, JarSummaryAndCoverage) {
    auto outcomes_of = [](std::vector<JarOutcome> const& hows) {
        std::vector<port_pack::FetchOutcome> outcomes;
        // Only how varies between the outcomes, as that is the value the summary groups by.
        for (auto how : hows) outcomes.push_back({.key = "k", .file = "f.jar", .how = how});
        return outcomes;
    };
    // Present is given first but told last, as the label table sets the order.
    EXPECT_EQ(modpack_jar_summary(outcomes_of({JarOutcome::Present, JarOutcome::Downloaded, JarOutcome::Downloaded,
                                               JarOutcome::Downloaded})),
              "Jars: 3 downloaded, 1 already here.");
    EXPECT_EQ(modpack_jar_summary(outcomes_of({JarOutcome::NeedsKey})),
              "Jars: 1 only on CurseForge (CurseForge downloads coming soon: choose your installed instance instead).");
    EXPECT_EQ(modpack_jar_summary({}), std::nullopt);

    // A total of 0 wins over the nonzero counts beside it.
    EXPECT_TRUE(port_coverage_lines({.total = 0, .carried = 3, .partial = 1, .ready = 2}).empty());
    EXPECT_EQ(port_coverage_lines({.total = 4, .carried = 4}).size(), 1u);
    auto lines = port_coverage_lines({.total = 5, .carried = 3, .partial = 1, .ready = 2});
    // Fatal, because the next checks index lines[1].
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("Not yet: 2 are content mods Port can carry over, 0 need")) << lines[1];
    // Counts left out of the initializer are 0 and still appear in the sentence.
    EXPECT_NE(lines[1].find(", 0 are not sorted yet"), std::string::npos);
}

TEST(CheckingProgress, EachFractionGoesOnWithTheModsName) {
    std::vector<std::pair<std::string, float>> seen;
    // The reporter writes to seen by reference, so seen is declared first and outlives progress.
    auto progress = checking_progress([&](std::string const& text, float fraction) { seen.emplace_back(text, fraction); },
                                      "Example Mod");
    progress(0.25f);
    progress(1.0f);
    // The fractions pass through without arithmetic, so comparing the floats for equality is
    // exact.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, float>>{{"Checking Example Mod", 0.25f},
                                                                 {"Checking Example Mod", 1.0f}}));
}

}  // namespace
}  // namespace varneth::mod_browser
