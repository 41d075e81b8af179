// The prerequisite checks with stand-in compilers on a private PATH and os-release
// files written by the test.
#include "content/native_toolchain/build_prerequisites.hpp"

#include <gtest/gtest.h>

#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_toolchain {
namespace {

// Written out here and not taken from the code under test, so a change to the wording shows up as
// a failure.
constexpr char k_lacks[] = "Native mods need these to build the game on Linux, and this computer lacks them: ";

struct PrerequisiteFixture {
    testing::TempRoot root;
    testing::StandInPath tools{root.path() / "bin"};

    PrerequisiteFixture() { root.env().set("PATH", tools.folder().string()); }
};

TEST(BuildPrerequisites, NamesWhatIsMissingOnce) {
    PrerequisiteFixture f;
    fs::path debian = f.root.write("os-release", "ID=debian\n");
    auto mods = check_build_libraries(BuildCheck::Mods, debian);
    EXPECT_EQ(mods, std::string(k_lacks) +
                        "a C compiler (cc). Install them in a terminal, then build again:\nsudo apt install "
                        "build-essential");
    // With no pkg-config the two libraries are reported as missing as well, though neither could
    // be asked for.
    EXPECT_EQ(check_build_libraries(BuildCheck::Game, debian),
              std::string(k_lacks) +
                  "a C compiler (cc), pkg-config, ALSA's development files, libudev's development files. Install "
                  "them in a terminal, then build again:\nsudo apt install build-essential pkg-config "
                  "libasound2-dev libudev-dev");

    // A compiler that can't find stdint.h: the headers are missing, and only they.
    f.tools.add("cc", "[ \"$1\" = --version ]");
    EXPECT_EQ(check_build_libraries(BuildCheck::Mods, debian),
              std::string(k_lacks) +
                  "the C library's headers. Install them in a terminal, then build again:\nsudo apt install "
                  "build-essential");
    f.tools.add("cc", "exit 0");
    // Fails only when the second argument is libudev: "--version" has no second argument and
    // "--exists alsa" has another one, so both succeed.
    f.tools.add("pkg-config", "[ \"$2\" != libudev ]");
    // The check for mods never runs pkg-config, so the missing libudev doesn't count there.
    EXPECT_EQ(check_build_libraries(BuildCheck::Mods, debian), std::nullopt);
    EXPECT_EQ(check_build_libraries(BuildCheck::Game, debian),
              std::string(k_lacks) +
                  "libudev's development files. Install them in a terminal, then build again:\nsudo apt install "
                  "build-essential pkg-config libasound2-dev libudev-dev");
}

TEST(BuildPrerequisites, TheHintFollowsTheDistribution) {
    PrerequisiteFixture f;
    std::string const apt = "Install them in a terminal, then build again:\nsudo apt install build-essential";
    struct Case {
        std::string os_release;
        std::string hint;
    };
    // The rows cover quoted and bare values, a match through ID_LIKE alone, SteamOS ahead of the
    // arch it names, and an ID whose capital letter matches no family.
    std::vector<Case> cases{
        {"ID=linuxmint\nID_LIKE=\"ubuntu debian\"\n", apt},
        {"ID=\"linuxmint\"\nID_LIKE=ubuntu debian\n", apt},
        {"ID=endeavouros\nID_LIKE=arch\n", "Install them in a terminal, then build again:\nsudo pacman -S --needed base-devel"},
        {"ID=opensuse-tumbleweed\nID_LIKE=\"opensuse suse\"\n",
         "Install them in a terminal, then build again:\nsudo zypper install gcc glibc-devel"},
        {"ID=rocky\nID_LIKE=\"rhel centos fedora\"\n",
         "Install them in a terminal, then build again:\nsudo dnf install gcc glibc-devel"},
        {"ID=steamos\nID_LIKE=arch\n",
         "SteamOS ships without them and its system is read-only, so native mods can't be built on it yet."},
        {"ID=nixos\n",
         "On NixOS they are only visible inside a shell that provides them: run `nix-shell` in the launcher's folder "
         "(its shell.nix has these packages), then build again."},
        {"ID=Debian\n",
         "Install them with your distribution's package manager, then build again (on Debian, Ubuntu or Mint: sudo "
         "apt install build-essential)."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.os_release);
        fs::path os_release = f.root.write("os-release", c.os_release);
        EXPECT_EQ(check_build_libraries(BuildCheck::Mods, os_release), std::string(k_lacks) + "a C compiler (cc). " + c.hint);
    }
    // A file that doesn't exist gives the general hint. It is taken from the last row, so that row
    // has to stay last.
    EXPECT_EQ(check_build_libraries(BuildCheck::Mods, f.root.path() / "none"),
              std::string(k_lacks) + "a C compiler (cc). " + cases.back().hint);
}

}  // namespace
}  // namespace varneth::native_toolchain
