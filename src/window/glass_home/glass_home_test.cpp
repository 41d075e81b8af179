/*
 * Checks the sentence on an instance's time played, by putting a changed copy of one folder
 * instance into a launcher without workers and reading the line back.
 */
#include "window/glass_home/glass_home.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::glass_home {
namespace {

launcher::LauncherContext quiet_context() {
    launcher::LauncherContext context;
    context.start_workers = false;
    return context;
}

// The status block's line tells the instance's whole time played in hours, not in the
// clock form of a running session.
TEST(PlayedLine, TellsTheTimePlayedInWholeHours) {
    struct Case {
        std::uint64_t seconds;
        char const* time;
    };
    // Part hours are dropped: 3900 seconds are 65 minutes and read as 1 hour, 45,000 are 12.5
    // hours and read as 12.
    Case const cases[] = {{30, "under a minute"}, {600, "10 min"}, {3900, "1 hour"}, {45'000, "12 hours"}};
    testing::TempRoot root;
    auto entity = launcher::create_launcher(quiet_context());
    auto& l = const_cast<launcher::Launcher&>(entity.read());
    instances::Instance played;
    played.id = "a";
    played.name = "a";
    played.kind = instances::InstanceKind::Folder;
    played.last_played = std::chrono::system_clock::now() - std::chrono::hours(30);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.seconds);
        played.played_secs = c.seconds;
        l.shared.instances = {played};
        l.shared.settings.instance = "a";
        // Just the start is compared, as what follows depends on the last play.
        EXPECT_TRUE(played_line(l.playing, l.shared, l.now()).starts_with(std::string("You've played for ") + c.time + "! Last played "))
            << played_line(l.playing, l.shared, l.now());
    }
    // The seconds still stand at 45,000 here, so it is the missing date of last play that selects
    // this sentence.
    played.last_played.reset();
    l.shared.instances = {played};
    EXPECT_EQ(played_line(l.playing, l.shared, l.now()), "You haven't played this one yet. Press Play to start.");
}

}  // namespace
}  // namespace varneth::glass_home
