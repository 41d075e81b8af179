// Choosing the private-window browser and starting it, against stand-in programs.
#include "services/desktop/private_browser.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::desktop {
namespace {

using testing::StandInPath;
using testing::TempRoot;

// The table covers three outcomes: a known name gives its kind, letter case doesn't matter
// ("Google-Chrome.desktop" is still Chrome), and an unlisted or empty name gives nothing instead
// of a default kind.
TEST(PrivateBrowser, KindFromDefaultBrowserName) {
    struct Case {
        std::string_view name;
        std::optional<BrowserKind> kind;
    };
    for (auto const& c : std::vector<Case>{{"firefox.desktop", BrowserKind::Firefox},
                                           {"microsoft-edge.desktop", BrowserKind::Edge},
                                           {"chromium-browser.desktop", BrowserKind::Chromium},
                                           {"Google-Chrome.desktop", BrowserKind::Chrome},
                                           {"brave-browser.desktop", BrowserKind::Brave},
                                           {"links2.desktop", std::nullopt},
                                           {"", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(browser_kind(c.name), c.kind);
    }
}

TEST(PrivateBrowser, DetectsTheProgramOfTheKindOnPath) {
    TempRoot root;
    StandInPath stand_ins(root.path() / "bin");
    root.env().set("PATH", stand_ins.folder().string());
    // Only bash built-ins: the stand-ins are all this PATH holds.
    stand_ins.add("firefox-esr", "exit 0");
    stand_ins.add("chromium-browser", "exit 0");
    struct Case {
        std::string answer;
        std::optional<PrivateBrowser> browser;
    };
    // With google-chrome.desktop as the default and no Chrome program in the folder, nothing is
    // found although Chromium is there: one kind never stands in for another here. The Firefox
    // case shows the reverse, a kind met by a differently named program, firefox-esr.
    for (auto const& c : std::vector<Case>{
             {"firefox.desktop\n", PrivateBrowser{.name = "firefox-esr", .kind = BrowserKind::Firefox}},
             {"chromium-browser.desktop\n", PrivateBrowser{.name = "chromium-browser", .kind = BrowserKind::Chromium}},
             {"google-chrome.desktop\n", std::nullopt},
             {"\n", std::nullopt}}) {
        SCOPED_TRACE(c.answer);
        stand_ins.add("xdg-settings", "printf '%s' " + testing::shell_quote(c.answer));
        EXPECT_EQ(detect_private_browser(), c.browser);
    }
    root.env().unset("PATH");
    EXPECT_FALSE(program_on_path("firefox-esr"));
}

TEST(PrivateBrowser, OpensOnlyHttpsLinksAsOneArgument) {
    TempRoot root;
    StandInPath stand_ins(root.path() / "bin");
    stand_ins.put_first_on_path(root.env());
    stand_ins.add_recorder("firefox-esr");
    PrivateBrowser firefox{.name = "firefox-esr", .kind = BrowserKind::Firefox};
    for (auto url : {"http://x", "HTTPS://x", "javascript:alert(1)"}) {
        SCOPED_TRACE(url);
        auto refused = open_private_link(url);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "not an https link");
    }
    EXPECT_EQ(open_private_link_in(std::nullopt, "https://x").error(), "no browser");

    // A shell would split this link at the space and the semicolon and run the part in brackets.
    // Comparing the whole recorded argument list shows that it arrived unchanged as one argument.
    std::string url = "https://login.example/a b;$(touch x)";
    ASSERT_TRUE(open_private_link_in(firefox, url).has_value());
    // The call may be recorded after the opening has returned, so the test polls for it. If
    // nothing is recorded within 20 seconds the loop ends and the size check fails, instead of the
    // test hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stand_ins.calls("firefox-esr").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto calls = stand_ins.calls("firefox-esr");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"--private-window", url}));

    // For a bundle only the command is compared and nothing is started, so this part also runs
    // where there is no `open` program.
    PrivateBrowser bundle{.form = PrivateBrowser::Form::Bundle, .name = "com.google.Chrome", .kind = BrowserKind::Chrome};
    EXPECT_EQ(private_link_command(bundle, "https://x"),
              (std::vector<std::string>{"open", "-n", "-b", "com.google.Chrome", "--args", "--incognito", "https://x"}));
}

}  // namespace
}  // namespace varneth::desktop
