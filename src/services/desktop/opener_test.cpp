/*
 * Replaces xdg-open with a recorder and checks what the opener passes to it and which failures it
 * reports. Paths must arrive absolute, and links must arrive whole as one argument. Refused links
 * and a missing program are told apart by the failure kind as well as the text.
 */
#include "services/desktop/opener.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::desktop {
namespace {

TEST(DesktopOpener, PassesTheAbsolutePathAlone) {
    testing::TempRoot root;
    testing::StandInPath stand_ins(root.path() / "bin");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(root.env());
    // The leading dash would make the bare name look like an option; the absolute form starts with
    // "/" instead.
    auto folder = root.path() / "-games";
    std::filesystem::create_directories(folder);
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(root.path());
    auto child = start_desktop_opener("-games");
    // Restored before the assertions, because a failed ASSERT leaves the test at once and would
    // keep the changed directory for later tests.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(child.has_value()) << child.error().text;
    // Waiting for the child here means its call is recorded before it is read, so no polling is
    // needed.
    ASSERT_TRUE(child->wait().has_value());
    auto calls = stand_ins.calls("xdg-open");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::vector<std::string>{folder.string()});
}

TEST(DesktopOpener, AMissingOpenerIsAFailure) {
    testing::TempRoot root;
    root.env().set("PATH", (root.path() / "empty").string());
    auto opened = open_with_desktop(root.path());
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind, OpenFailure::Kind::NoOpener);
    EXPECT_EQ(opened.error().text, "Cannot start xdg-open: it was not found on PATH");
}

// Links come from services and settings: anything but https never reaches a program.
TEST(DesktopOpener, OpensOnlyHttpsLinksAsOneArgument) {
    testing::TempRoot root;
    testing::StandInPath stand_ins(root.path() / "bin");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(root.env());
    for (auto const* refused : {"http://example.org", "https://", "file:///etc/passwd", "-https://x", "javascript:1"}) {
        SCOPED_TRACE(refused);
        auto opened = open_link(refused);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().kind, OpenFailure::Kind::NotHttps);
        EXPECT_EQ(opened.error().text, std::string("Only https links are opened: ") + refused);
    }
    ASSERT_TRUE(open_link("https://login.tailscale.com/admin/machines; rm -rf ~").has_value());
    // open_link leaves the child to another thread, so the record is polled for, up to about 2
    // seconds.
    for (int i = 0; i < 400 && stand_ins.calls("xdg-open").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One argument, as given: no shell ever reads it.
    EXPECT_EQ(stand_ins.calls("xdg-open"),
              std::vector<std::vector<std::string>>{{"https://login.tailscale.com/admin/machines; rm -rf ~"}});
}

}  // namespace
}  // namespace varneth::desktop
