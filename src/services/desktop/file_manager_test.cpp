/*
 * Checks the encoding of file addresses and both outcomes of revealing a file. The fallback test
 * points the session bus at a socket that isn't there and expects a recorded xdg-open call. The
 * other test starts a private bus with a fake file manager and compares the request it received,
 * so the user's own desktop is not involved in either.
 */
#include "services/desktop/file_manager.hpp"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/process.hpp"
#include "support/fake_file_manager.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::desktop {
namespace {

namespace fs = std::filesystem;

TEST(FileUris, EncodeEveryByteButThePlainOnes) {
    struct Case {
        char const* path;
        char const* uri;
    };
    // Besides reserved characters, the cases cover a two-byte letter, encoded byte by byte, and
    // dot segments, which are removed before encoding.
    Case const cases[] = {
        {"/home/ana/mods/sodium-0.5.jar", "file:///home/ana/mods/sodium-0.5.jar"},
        {"/a b/#x?.jar", "file:///a%20b/%23x%3F.jar"},
        {"/100%/it's;$(rm).jar", "file:///100%25/it%27s%3B%24%28rm%29.jar"},
        {"/m\xC3\xBCnze/~x", "file:///m%C3%BCnze/~x"},
        {"/a/./b/../c.jar", "file:///a/c.jar"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_uri(c.path), c.uri);
    }
    // A relative path is made absolute first, so the address always names one file.
    EXPECT_EQ(file_uri("mods/x.jar"), file_uri(fs::current_path() / "mods/x.jar"));
}

// Without a file manager on the bus, the folder holding the file opens instead.
TEST(FileReveal, WithoutAFileManagerTheFolderOpens) {
    testing::TempRoot root;
    testing::StandInPath stand_ins(root.path() / "bin");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(root.env());
    root.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root.path() / "no-bus").string());
    auto jar = root.write("game/mods/a b.jar", "jar");
    EXPECT_FALSE(show_in_file_manager(jar).has_value());
    auto revealed = reveal_file_now(jar);
    ASSERT_TRUE(revealed.has_value()) << revealed.error();
    EXPECT_EQ(*revealed, Revealed::Folder);
    // The opener runs as a separate process that the call doesn't wait for, so its record may
    // appear late. The loop polls for up to 400 times 5 ms, about 2 seconds.
    for (int i = 0; i < 400 && stand_ins.calls("xdg-open").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(stand_ins.calls("xdg-open"), std::vector<std::vector<std::string>>{{jar.parent_path().string()}});
}

TEST(FileReveal, TheFileManagerGetsTheFileSelected) {
    if (!testing::PrivateSessionBus::available()) GTEST_SKIP() << "dbus-daemon is not installed";
    testing::TempRoot root;
    testing::StandInPath stand_ins(root.path() / "bin");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(root.env());
    testing::PrivateSessionBus bus(root.path() / "session", root.env());
    ASSERT_FALSE(bus.address().empty());
    // The name mixes a non-ASCII letter, a space and "#"; its end is sent as
    // "caf%C3%A9%20%231.jar".
    auto jar = root.write("game/mods/caf\xC3\xA9 #1.jar", "jar");
    testing::FakeFileManager::Calls calls;
    {
        // The fake joins the bus before the reveal, so the service already has an owner when
        // ShowItems is sent.
        testing::FakeFileManager manager(bus.address());
        auto revealed = reveal_file_now(jar);
        ASSERT_TRUE(revealed.has_value()) << revealed.error();
        EXPECT_EQ(*revealed, Revealed::FileManager);
        calls = manager.stop();
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, std::vector<std::string>{file_uri(jar)});
    EXPECT_EQ(calls[0].first[0].find(' '), std::string::npos);
    // The second part of the request is the start-up id, which is sent empty.
    EXPECT_EQ(calls[0].second, "");
    EXPECT_TRUE(stand_ins.calls("xdg-open").empty());
}

}  // namespace
}  // namespace varneth::desktop
