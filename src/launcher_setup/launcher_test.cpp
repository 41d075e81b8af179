/*
 * Tests how the launcher starts up and handles its first run: how environment values pick pages
 * and tabs, what construction reads, and how save failures and consent answers are kept. Tests
 * that build a launcher make a `TempRoot` first, then call `create_launcher` with the workers off
 * and reach the state through the entity. Variables have to be set before that call, because
 * construction reads them.
 */
#include "launcher_setup/launcher.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "telemetry/consent.hpp"

namespace varneth::launcher_setup {
namespace {

LauncherContext quiet_context() {
    LauncherContext context;
    context.start_workers = false;
    return context;
}

TEST(StartPage, FromTheEnvironment) {
    struct Case {
        std::optional<std::string> value;
        std::optional<std::uint8_t> page;
    };
    // Matching is by exact case: "Mods" names no page, while the value that opens `Mods` is
    // "modpacks".
    Case const cases[] = {
        {"versions", Versions}, {"modpacks", Mods},   {"servers", Servers}, {"settings", SettingsPage},
        {"Mods", std::nullopt}, {"wardrobe", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        EXPECT_EQ(start_page_of(c.value, false), c.page);
    }
    EXPECT_EQ(start_page_of("wardrobe", true), Wardrobe);
    EXPECT_EQ(sheet_tab_of("LAUNCH"), 2);
    EXPECT_EQ(sheet_tab_of("Launch Commands"), 3);
    EXPECT_EQ(sheet_tab_of("nothing"), 0);
    EXPECT_EQ(home_tab_of("mod-sodium"), 1);
    EXPECT_EQ(home_tab_of("console"), 7);
}

TEST(Launcher, ConstructionReadsTheEnvironment) {
    testing::TempRoot root;
    root.env().set("VARNETH_LAUNCHER_PAGE", "servers");
    root.env().set("VARNETH_RELOCATION_ERROR", "disk full");
    root.env().set("VARNETH_LAUNCHER_BENCH", "");
    auto entity = create_launcher(quiet_context());
    auto const& launcher = entity.read();
    EXPECT_EQ(launcher.page, SettingsPage);  // a move problem opens the settings
    EXPECT_EQ(launcher.move_error, "Data move failed: disk full");
    EXPECT_TRUE(launcher.bench_run);
    EXPECT_TRUE(launcher.splash_focus);
    EXPECT_FALSE(launcher.data_collection.consent.is_answered());
}

TEST(Launcher, FailedSettingsWriteIsKeptUntilARetrySucceeds) {
    testing::TempRoot root;
    bool failing = true;
    auto context = quiet_context();
    // `failing` is captured by reference, so flipping it later makes the same launcher's next save
    // succeed.
    context.save_settings = [&](settings::Settings const&) -> Result<void> {
        if (failing) return fail("disk full");
        return {};
    };
    auto entity = create_launcher(context);
    entity.update([&](Launcher& launcher) {
        launcher.settings.instance_versions_migrated = true;
        EXPECT_FALSE(launcher.persist_settings());
        EXPECT_EQ(launcher.migration_error, "disk full");
        failing = false;
        EXPECT_TRUE(launcher.persist_settings());
        EXPECT_FALSE(launcher.migration_error);
    });
}

TEST(Launcher, AnsweringTheQuestionStoresConsentAndMarksThePingNotice) {
    testing::TempRoot root;
    auto entity = create_launcher(quiet_context());
    entity.update([&](Launcher& launcher) {
        launcher.settings.ping_off = false;
        // Default choices still count as an answer; being answered does not depend on agreeing to
        // anything.
        launcher.answer_data_collection({});
        EXPECT_TRUE(launcher.data_collection.consent.is_answered());
        EXPECT_TRUE(launcher.settings.ping_notice_seen);
        EXPECT_FALSE(launcher.settings.ping_off);
    });
    // Reads the consent back from the home folder, so the test also covers what was stored and not
    // just the launcher's own copy.
    auto stored = telemetry::read_consent(root.varneth_home());
    EXPECT_EQ(stored.version, 2u);
    EXPECT_EQ(stored.choices, telemetry::Choices{});
}

// The first expectation holds only while nothing in this process has recorded a side, so it has to
// come before the recording. The 512 is then raised to the floor of 1024.
TEST(PictureSide, UnprobedAndFloored) {
    EXPECT_EQ(max_picture_side(), 8192u);
    record_max_picture_side(512);
    EXPECT_EQ(max_picture_side(), 1024u);
}

}  // namespace
}  // namespace varneth::launcher_setup
