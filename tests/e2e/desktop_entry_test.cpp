// `desktop-entry`, `links` and `no-ai` as a new user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <map>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/process.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// Every file below the folder with its inode number: a rewrite renames a new file over it.
std::map<std::string, std::int64_t> files_below(fs::path const& folder) {
    std::map<std::string, std::int64_t> files;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            files[entry.path().lexically_relative(folder).string()] = info.st_ino;
        }
    }
    return files;
}

TEST(DesktopEntryCommand, AddsOnceAndRemoves) {
    TempRoot root;
    auto data = root.path() / "desktop-data";
    root.env().set("XDG_DATA_HOME", data.string());
    auto added = launcher({"desktop-entry"});
    EXPECT_EQ(added.status.code, 0) << added.stderr_text;
    EXPECT_EQ(added.stdout_text, "Varneth is in the applications menu.\n");
    auto files = files_below(data);
    EXPECT_EQ(files.size(), 11u);
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](auto const& f) { return f.first.starts_with("icons/"); }), 9);

    auto again = launcher({"--json", "desktop-entry"});
    EXPECT_EQ(again.stdout_text, "Varneth is in the applications menu.\n");
    EXPECT_EQ(files_below(data), files);

    auto removed = launcher({"desktop-entry", "--remove"});
    EXPECT_EQ(removed.status.code, 0) << removed.stderr_text;
    EXPECT_EQ(removed.stdout_text, "Removed Varneth from the applications menu.\n");
    EXPECT_TRUE(files_below(data).empty());
    auto settings = launcher({"settings"});
    EXPECT_NE(settings.stdout_text.find("\ndesktop_entry: false\n"), std::string::npos) << settings.stdout_text;
}

TEST(LinksCommand, OfflineShowsTheBuiltInLinks) {
    TempRoot root;
    // A loopback port nothing listens on: every attempt is refused at once, but a failed
    // connection is tried twice more, after 2 s and 5 s. The two forms wait side by side.
    root.env().set("VARNETH_ENDPOINT_GITHUB_RAW", "http://127.0.0.1:9");
    auto json = std::async(std::launch::async, [] { return launcher({"--json", "links"}); });
    auto run = launcher({"links"});
    EXPECT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_NE(run.stdout_text.find("\nRoadmap  (none)\n"), std::string::npos) << run.stdout_text;
    EXPECT_NE(run.stdout_text.find("\nDocumentation https"), std::string::npos) << run.stdout_text;
    // Every key, the absent minimum launcher as null.
    auto listed = nlohmann::json::parse(json.get().stdout_text);
    EXPECT_EQ(listed.size(), 8u);
    EXPECT_TRUE(listed["min_launcher"].is_null()) << listed;
}

TEST(NoAiCommand, SetsAndShowsTheSwitch) {
    TempRoot root;
    // Off where there is no file yet: nothing is written, not even the lock file.
    fs::create_directories(root.varneth_home());
    EXPECT_EQ(launcher({"no-ai", "off"}).stdout_text, "No AI is off: AI features are available.\n");
    EXPECT_FALSE(fs::exists(root.varneth_home() / "varneth-extras.txt"));
    EXPECT_FALSE(fs::exists(root.varneth_home() / "varneth-extras.txt.lock"));
    EXPECT_EQ(launcher({"no-ai"}).stdout_text, "No AI is off: AI features are available.\n");
    EXPECT_EQ(launcher({"no-ai", "on"}).stdout_text, "No AI is on: every AI feature is hidden and off.\n");
    EXPECT_EQ(launcher({"no-ai"}).stdout_text, "No AI is on: every AI feature is hidden and off.\n");
    EXPECT_EQ(launcher({"--json", "no-ai"}).stdout_text, "{\n  \"no_ai\": true\n}\n");
    EXPECT_EQ(launcher({"no-ai", "off"}).stdout_text, "No AI is off: AI features are available.\n");

    // A file the launcher can't read is left alone, and the refusal says so once.
    auto extras = root.write("varneth/varneth-extras.txt", "\xff");
    auto refused = launcher({"no-ai", "on"});
    EXPECT_NE(refused.status.code, 0);
    EXPECT_EQ(refused.stderr_text,
              "error: Could not save No AI: " + extras.string() + ": stream did not contain valid UTF-8\n");
}

}  // namespace
}  // namespace varneth
