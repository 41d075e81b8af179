#include "services/desktop/file_manager.hpp"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/process.hpp"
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
    for (int i = 0; i < 400 && stand_ins.calls("xdg-open").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(stand_ins.calls("xdg-open"), std::vector<std::vector<std::string>>{{jar.parent_path().string()}});
}

// A file manager of the test's own on a private session bus.
class FakeFileManager {
public:
    explicit FakeFileManager(std::string const& address) {
        if (sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0 ||
            sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0 ||
            sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                     k_vtable, this) < 0 ||
            sd_bus_request_name(m_bus, "org.freedesktop.FileManager1", 0) < 0) {
            sd_bus_flush_close_unref(m_bus);
            throw std::runtime_error("the fake file manager could not join the bus");
        }
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (sd_bus_process(m_bus, nullptr) > 0) continue;
                sd_bus_wait(m_bus, 50'000);
            }
        });
    }
    ~FakeFileManager() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        sd_bus_flush_close_unref(m_bus);
    }
    // The calls' address lists and start-up ids; read once the bus thread has stopped.
    std::vector<std::pair<std::vector<std::string>, std::string>> stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_calls;
    }

private:
    static int show_items(sd_bus_message* message, void* data, sd_bus_error*) {
        auto* self = static_cast<FakeFileManager*>(data);
        char** uris = nullptr;
        char const* startup = nullptr;
        if (sd_bus_message_read_strv(message, &uris) < 0 || sd_bus_message_read(message, "s", &startup) < 0) return -EINVAL;
        std::vector<std::string> list;
        for (char** uri = uris; uri && *uri; ++uri) {
            list.emplace_back(*uri);
            free(*uri);
        }
        free(uris);
        self->m_calls.emplace_back(std::move(list), startup);
        return sd_bus_reply_method_return(message, "");
    }
    static constexpr sd_bus_vtable k_vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("ShowItems", "ass", "", show_items, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    sd_bus* m_bus = nullptr;
    std::atomic<bool> m_stop = false;
    std::vector<std::pair<std::vector<std::string>, std::string>> m_calls;
    std::thread m_thread;
};

TEST(FileReveal, TheFileManagerGetsTheFileSelected) {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    testing::TempRoot root;
    testing::StandInPath stand_ins(root.path() / "bin");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(root.env());
    auto address = "unix:path=" + (root.path() / "bus").string();
    auto config = root.write("bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                         "<busconfig><type>session</type><listen>" + address + "</listen>"
                                         "<auth>EXTERNAL</auth><policy context=\"default\">"
                                         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                         "<allow own=\"*\"/></policy></busconfig>\n");
    base::ChildSpec spec{.program = "/usr/bin/dbus-daemon",
                         .args = {"--config-file=" + config.string(), "--nofork", "--print-address"}};
    spec.stdin_ = base::Stdio::Null;
    spec.stdout_ = base::Stdio::Pipe;
    spec.stderr_ = base::Stdio::Null;
    auto daemon = base::spawn(spec);
    ASSERT_TRUE(daemon.has_value()) << daemon.error();
    // The daemon ends with the test, whichever way the test ends.
    struct Ender {
        base::Child& child;
        ~Ender() {
            child.kill_group(SIGTERM);
            best_effort(child.wait());
        }
    } ender{*daemon};
    // The daemon prints its address once it listens.
    std::string printed;
    char byte = 0;
    while (printed.find('\n') == std::string::npos && ::read(daemon->stdout_pipe().get(), &byte, 1) == 1) printed += byte;
    ASSERT_NE(printed.find(root.path().string()), std::string::npos) << printed;
    root.env().set("DBUS_SESSION_BUS_ADDRESS", address);
    auto jar = root.write("game/mods/caf\xC3\xA9 #1.jar", "jar");
    std::vector<std::pair<std::vector<std::string>, std::string>> calls;
    {
        FakeFileManager manager(address);
        auto revealed = reveal_file_now(jar);
        ASSERT_TRUE(revealed.has_value()) << revealed.error();
        EXPECT_EQ(*revealed, Revealed::FileManager);
        calls = manager.stop();
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, std::vector<std::string>{file_uri(jar)});
    EXPECT_EQ(calls[0].first[0].find(' '), std::string::npos);
    EXPECT_EQ(calls[0].second, "");
    EXPECT_TRUE(stand_ins.calls("xdg-open").empty());
}

}  // namespace
}  // namespace varneth::desktop
