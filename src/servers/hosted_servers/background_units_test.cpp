// Listing the dedicated servers' background units.
#include "servers/hosted_servers/background_units.hpp"

#include <gtest/gtest.h>

#include <algorithm>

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

    // A unit whose name is not UTF-8 still runs, so it still counts, its name shown
    // with the bad byte replaced; the bare prefix counts, a renamed copy does not.
    testing::TempRoot names;
    names.write("varneth-server-\xff.service", "");
    names.write("varneth-server-.service", "");
    names.write("varneth-server-a.service.bak", "");
    std::vector<std::filesystem::path> odd{names.path()};
    auto listed = list_background_units_in(odd).value();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"varneth-server-.service", "varneth-server-\xef\xbf\xbd.service"}));
    std::vector<std::filesystem::path> not_a_folder{root.write("file", "")};
    EXPECT_EQ(list_background_units_in(not_a_folder).error(), (root.path() / "file").string() + ": Not a directory");

    root.env().set("XDG_CONFIG_HOME", (root.path() / "config").string());
    auto units = list_background_units();
    ASSERT_TRUE(units.has_value()) << units.error();
    EXPECT_EQ(units->front(), "varneth-server-a.service");
    // Without HOME the password database's home folder stands in, as for every data
    // folder of the launcher.
    root.env().unset("XDG_CONFIG_HOME");
    root.env().unset("HOME");
    EXPECT_TRUE(list_background_units().has_value());
}

// An empty or relative XDG_CONFIG_HOME names no configuration folder (the XDG rule the
// data-location module keeps): the user folder is then ".config" in the home folder,
// never a folder below wherever the launcher was started.
TEST(BackgroundUnits, ARelativeConfigFolderIsNotReadFromTheWorkingFolder) {
    testing::TempRoot root;
    root.write("config/systemd/user/varneth-server-here.service", "");
    root.write("systemd/user/varneth-server-empty.service", "");
    root.write("home/.config/systemd/user/varneth-server-home.service", "");
    root.env().set("HOME", (root.path() / "home").string());
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(root.path());
    for (auto const* relative : {"config", ""}) {
        SCOPED_TRACE(relative);
        root.env().set("XDG_CONFIG_HOME", relative);
        auto units = list_background_units();
        ASSERT_TRUE(units.has_value()) << units.error();
        ASSERT_FALSE(units->empty());
        EXPECT_EQ(units->front(), "varneth-server-home.service");
    }
    std::filesystem::current_path(before);
}

}  // namespace
}  // namespace varneth::hosted_servers
