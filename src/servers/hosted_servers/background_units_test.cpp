// Listing the dedicated servers' background units.
#include "servers/hosted_servers/background_units.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::hosted_servers {
namespace {

TEST(BackgroundUnits, ServerUnitsOfTheUserFolderFirst) {
    testing::TempRoot root;
    root.write("config/systemd/user/varneth-server-a.service", "");
    root.write("config/systemd/user/varneth-server-b.timer", "");
    root.write("config/systemd/user/other.service", "");
    root.write("system/varneth-server-z.service", "");
    std::vector<std::filesystem::path> folders{root.path() / "config/systemd/user", root.path() / "missing",
                                               root.path() / "system"};
    EXPECT_EQ(list_background_units_in(folders).value(),
              (std::vector<std::string>{"varneth-server-a.service", "varneth-server-z.service"}));
    std::vector<std::filesystem::path> not_a_folder{root.write("file", "")};
    EXPECT_EQ(list_background_units_in(not_a_folder).error(), (root.path() / "file").string() + ": Not a directory");

    root.env().set("XDG_CONFIG_HOME", (root.path() / "config").string());
    auto units = list_background_units();
    ASSERT_TRUE(units.has_value()) << units.error();
    EXPECT_EQ(units->front(), "varneth-server-a.service");
    root.env().unset("XDG_CONFIG_HOME");
    root.env().unset("HOME");
    EXPECT_EQ(list_background_units().error(), "HOME is not set");
}

}  // namespace
}  // namespace varneth::hosted_servers
