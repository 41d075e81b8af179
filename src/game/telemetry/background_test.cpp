/*
 * End-to-end test against a local service: a waiting crash report goes out before quit, then the
 * player count is asked for with sending on and off.
 */
#include "game/telemetry/background.hpp"

#include <gtest/gtest.h>

#include "game/telemetry/choices.hpp"
#include "game/telemetry/outbox.hpp"
#include "game/telemetry/test_telemetry_service.hpp"
#include "support/temp_root.hpp"

namespace varneth::telemetry {
namespace {

TEST(BackgroundTelemetry, SendsBeforeQuitAndCountsPlayers) {
    testing::TempRoot root;
    TestTelemetryService service;
    root.env().set("VARNETH_TELEMETRY_URL", service.url());
    auto folder = root.varneth_home();
    ASSERT_TRUE(save_choices(folder, {.crashes = true}));
    auto crash = make_item(day_number(), Source::Game, "v1", ReportKind::Crash, nlohmann::ordered_json::object()).value();
    ASSERT_TRUE(record_report(folder, crash).value());
    // The wait ends as soon as the upload does, so 30 seconds instead of the default 3 only gives
    // a slow machine more room.
    upload_before_quit(std::chrono::seconds(30));
    {
        std::lock_guard lock(service.m_mutex);
        EXPECT_EQ(service.batches.size(), 1u);
    }
    EXPECT_TRUE(read_outbox(folder).empty());
    EXPECT_EQ(live_players(), 3u);
    root.env().set("VARNETH_TELEMETRY_URL", "off");
    EXPECT_EQ(live_players(), std::nullopt);
}

}  // namespace
}  // namespace varneth::telemetry
