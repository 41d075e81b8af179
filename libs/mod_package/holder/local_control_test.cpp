/*
 * Plays both ends of the control channel: the launcher's calls run on the test's thread, while a
 * plain client socket, scripted with connect_to, greeting, frame and put, stands in for the
 * holder. Table tests walk through directory modes, XDG_RUNTIME_DIR settings and whole exchanges,
 * and each row names the outcome it expects. An exchange goes bind, connect, accept, greeting, one
 * frame out and one message back. Rows share folders and environment, so their order matters.
 */
#include "mod_package/holder/local_control.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "mod_package/holder/run_root.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package::holder {
namespace {

namespace fs = std::filesystem;
using Kind = ControlError::Kind;

Deadline in_ms(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

// The holder's side, as a test plays it: connects and does what it is told.
int connect_to(HolderAddress const& address) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::string path = address.directory + "/control";
    // The copied length takes in the closing NUL, and the path has to fit sun_path together with
    // it.
    std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
    // EXPECT_EQ and not ASSERT_EQ, because the latter returns without a value and can't stand in a
    // function returning int.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof(where)), 0) << std::strerror(errno);
    return fd;
}

void put(int fd, std::string const& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }

// The length counts the body alone: the JSON string "Commit" with its quotes is 8 bytes, so its
// frame is 12 bytes long.
std::string frame(std::string const& body) {
    auto length = static_cast<std::uint32_t>(body.size());
    return std::string(reinterpret_cast<char const*>(&length), 4) + body;
}

// Gives 17 bytes. `first` can be changed so that a row can send a wrong opening byte in front of
// the right key.
std::string greeting(HolderAddress const& address, char first = 1) {
    return std::string(1, first) + std::string(reinterpret_cast<char const*>(address.key.data()), 16);
}

TEST(LocalControl, ChecksTheOwnerAndModeOfDirectories) {
    testing::TempRoot temp;
    struct Case {
        mode_t mode;
        bool strict;
        std::string reason;  // empty when accepted
    };
    // 0755 passes the loose rule but not the strict one, and 01777 passes although others can
    // write, as its sticky bit is set. 0770 under the strict rule is neither private nor closed to
    // writers, and the row fixes which reason is reported.
    Case const cases[] = {
        {0700, true, ""},
        {0755, false, ""},
        {0755, true, "expected a private directory (mode 0700)"},
        {0770, true, "group or other users can write to it"},
        {0777, false, "group or other users can write to it"},
        {01777, false, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::path folder = temp.path() / "folder";
        fs::create_directories(folder);
        // Set by chmod because the mode create_directories leaves depends on the umask.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        auto handle = open_dir_handle(folder);
        ASSERT_TRUE(handle);
        auto checked = check_control_directory(handle->get(), folder.string(), c.strict);
        if (c.reason.empty()) {
            EXPECT_TRUE(checked) << checked.error().text;
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().kind, Kind::PermissionDenied);
            EXPECT_EQ(checked.error().text, fmt::format("untrusted control socket directory {} (mode {:04o}): {}",
                                                        folder.string(), c.mode, c.reason));
        }
        fs::remove(folder);
    }
}

TEST(LocalControl, ChoosesTheRuntimeDirectoryOnlyWhenItIsPrivate) {
    testing::TempRoot temp;
    fs::path runtime = temp.path() / "run";
    fs::create_directories(runtime);
    testing::ScopedEnv env;
    struct Case {
        char const* label;
        std::function<void()> setup;
        bool in_runtime;
    };
    // Later rows build on earlier ones: "group-writable" changes the mode alone and relies on
    // XDG_RUNTIME_DIR still naming `runtime` from the row before it.
    Case const cases[] = {
        {"unset", [&] { env.unset("XDG_RUNTIME_DIR"); }, false},
        {"private", [&] { env.set("XDG_RUNTIME_DIR", runtime.string()); ::chmod(runtime.c_str(), 0700); }, true},
        {"group-writable", [&] { ::chmod(runtime.c_str(), 0770); }, false},
        {"too long for a socket", [&] {
             // What follows `runtime` comes to 1 + 80 + 1 + 35 + 8 = 125 characters with
             // `/control`, more than the 108 bytes Linux gives sun_path. Both folders are set to
             // 0700, which leaves the length as the ground for refusal.
             fs::path deep = runtime / std::string(80, 'd');
             fs::create_directories(deep);
             ::chmod(runtime.c_str(), 0700);
             ::chmod(deep.c_str(), 0700);
             env.set("XDG_RUNTIME_DIR", deep.string());
         }, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        c.setup();
        auto address = private_control_directory();
        ASSERT_TRUE(address) << address.error().text;
        std::string name = fs::path(address->directory).filename().string();
        // The 3 characters of `vn-` and 32 more.
        EXPECT_EQ(name.size(), 35u);
        EXPECT_TRUE(name.starts_with("vn-"));
        EXPECT_EQ(fs::path(address->directory).parent_path() == runtime, c.in_runtime) << address->directory;
        if (!c.in_runtime) {
            EXPECT_EQ(fs::path(address->directory).parent_path(), "/tmp");
        }
    }
}

struct Exchange {
    char const* label;
    std::function<void(int fd, HolderAddress const&)> holder;
    Kind failure;  // Other stands for none: the exchange succeeds
    int deadline_ms = 10'000;  // short only where the deadline is what is tested
};

TEST(LocalControl, HandsOverOnceToTheRightPeer) {
    testing::TempRoot temp;
    ::chmod(temp.path().c_str(), 0700);
    std::string hello = R"({"entry":1})";
    Exchange const exchanges[] = {
        {"acquired", [&](int fd, HolderAddress const& a) {
             put(fd, greeting(a));
             char header[4];
             // MSG_WAITALL because a stream may deliver the four bytes in pieces.
             ASSERT_EQ(::recv(fd, header, 4, MSG_WAITALL), 4);
             std::string body(hello.size(), '\0');
             ASSERT_EQ(::recv(fd, body.data(), body.size(), MSG_WAITALL), (ssize_t)body.size());
             EXPECT_EQ(body, hello);
             put(fd, frame("{\"Acquired\":null}"));
         }, Kind::Other},
        {"commit first", [](int fd, HolderAddress const& a) { put(fd, greeting(a) + frame("\"Commit\"")); },
         Kind::InvalidData},
        {"first byte 2", [](int fd, HolderAddress const& a) { put(fd, greeting(a, 2)); }, Kind::PermissionDenied},
        {"a wrong key", [](int fd, HolderAddress const& a) {
             auto wrong = a;
             // Just the last byte differs, 8 instead of 9, so a comparison that stopped short of
             // 16 bytes would let this key pass.
             wrong.key[15] ^= 1;
             put(fd, greeting(wrong));
         }, Kind::PermissionDenied},
        {"silent", [](int, HolderAddress const&) {}, Kind::TimedOut, 150},
        {"an oversized frame", [](int fd, HolderAddress const& a) {
             // One byte past the limit with no body behind it: the refusal has to come from the
             // length, before waiting for a body that never arrives.
             std::uint32_t length = k_frame_limit + 1;
             put(fd, greeting(a) + std::string(reinterpret_cast<char const*>(&length), 4));
         }, Kind::InvalidData},
    };
    for (auto const& exchange : exchanges) {
        SCOPED_TRACE(exchange.label);
        HolderAddress address;
        address.key.fill(9);
        // Rows reuse this path and bind refuses a directory that exists, so a leftover from one
        // row would fail the next.
        address.directory = (temp.path() / "vn-test").string();
        std::optional<Kind> failed;
        {
            auto endpoint = bind_control_endpoint(address);
            ASSERT_TRUE(endpoint) << endpoint.error().text;
            EXPECT_EQ(fs::status(address.directory).permissions() & fs::perms::all, fs::perms::owner_all);
            // The connection waits in the listener's queue, so connect returns before accept is
            // called and both can run on this thread.
            int client = connect_to(address);
            // A stuck exchange fails the test instead of hanging it.
            timeval limit{2, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
            // Needs its own thread because the two sides block waiting for each other's bytes.
            std::jthread holder([&] { exchange.holder(client, address); });
            auto run = [&]() -> ControlResult<HolderMessage> {
                auto peer = TRY(accept_control_peer(*endpoint, in_ms(10'000)));
                EXPECT_FALSE(fs::exists(address.directory + "/control"));
                // in_ms counts from this call, so time spent in accept doesn't shorten the row's
                // deadline.
                auto stream = TRY(control_handshake(std::move(peer), address, in_ms(exchange.deadline_ms)));
                TRY(send_frame(stream, hello));
                auto message = TRY(receive_holder_message(stream));
                // Commit is a well-formed message, so receiving it succeeds; this check is what
                // makes it a failure here.
                if (message != HolderMessage::Acquired) {
                    return tl::unexpected(ControlError{Kind::InvalidData, "invalid data"});
                }
                return message;
            };
            auto outcome = run();
            if (!outcome) {
                failed = outcome.error().kind;
            }
            // However the exchange ended, the endpoint has used up its one accept.
            EXPECT_EQ(accept_control_peer(*endpoint, in_ms(10)).error().text, "not connected");
            // The client is closed after run() has returned, so the silent row meets its deadline
            // and not an end of file.
            holder.join();
            ::close(client);
        }
        EXPECT_EQ(failed.value_or(Kind::Other), exchange.failure);
        // The endpoint ended with the scope above, which is what removes the directory.
        EXPECT_FALSE(fs::exists(address.directory));
    }
}

TEST(LocalControl, AnExistingDirectoryIsNotTaken) {
    testing::TempRoot temp;
    ::chmod(temp.path().c_str(), 0700);
    HolderAddress address;
    address.directory = (temp.path() / "vn-taken").string();
    fs::create_directories(address.directory);
    auto endpoint = bind_control_endpoint(address);
    ASSERT_FALSE(endpoint);
    EXPECT_EQ(endpoint.error().kind, Kind::AlreadyExists);
    EXPECT_TRUE(endpoint.error().text.starts_with("create control socket directory " + address.directory + ": "));
    // A failed bind must leave alone a directory it didn't make.
    EXPECT_TRUE(fs::exists(address.directory));
    EXPECT_EQ(holder_address_json(HolderAddress{1, {}, "/t"}),
              "{\"version\":1,\"key\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"directory\":{\"Unix\":[47,116]}}");
}

}  // namespace
}  // namespace varneth::mod_package::holder
