// Where the game's control endpoints are and when one counts as answering: only the
// user's own socket, port file and folder do.
#include "cli/mcp/game_tools.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::cli {
namespace {

// Returns the listening socket, which the caller must keep: once it is closed, connecting to the
// path fails. Nothing accepts here, so each probe takes a place in the queue, and a test with many
// more probes than the backlog of 4 would block in connect.
base::UniqueFd listen_unix(fs::path const& path) {
    base::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds, so the zeroed address keeps its
    // terminating zero. A longer path would be cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(socket.get(), 4), 0);
    return socket;
}

// A TCP answerer on 127.0.0.1: reads one line and answers `reply`, once.
class PortAnswerer {
public:
    // Binds and listens before the thread starts, so a probe can connect as soon as the
    // constructor returns. The thread sits in accept until someone does, so each answerer needs
    // one connection, or joining the thread would never end.
    explicit PortAnswerer(std::string reply) : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The address was bound with port 0, which lets the kernel choose a free port; getsockname
        // reads back which one it chose.
        socklen_t size = sizeof address;
        ::getsockname(m_socket.get(), reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        ::listen(m_socket.get(), 1);
        m_thread = std::jthread([this, reply = std::move(reply)] {
            base::UniqueFd peer(::accept(m_socket.get(), nullptr, nullptr));
            char buffer[256];
            auto count = ::read(peer.get(), buffer, sizeof buffer);
            // Stored before the reply is written. One read is enough for the short auth line the
            // probe sends.
            m_heard.assign(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
            (void)!::write(peer.get(), reply.data(), reply.size());
        });
    }
    int port() const { return m_port; }
    // Joins first, so that m_heard is read only after the thread has finished writing it. Call it
    // once, since a thread can't be joined a second time.
    std::string heard() {
        m_thread.join();
        return m_heard;
    }

private:
    base::UniqueFd m_socket;
    int m_port = 0;
    std::string m_heard;
    // Declared last and so destroyed first: its destructor joins the thread while the socket and
    // the text it uses still exist.
    std::jthread m_thread;
};

// The two folders differ in mode: 01777 is writable by everyone, as /tmp usually is, and leads to
// the per-user subfolder, while 0700 is private and doesn't. The other cases show that
// VARNETH_CONTROL goes before XDG_RUNTIME_DIR, and that before TMPDIR.
TEST(ControlEndpoint, IsFoundWhereTheGameOpensIt) {
    testing::TempRoot root;
    auto shared = root.path() / "shared";
    auto own = root.path() / "own";
    fs::create_directories(shared);
    fs::create_directories(own);
    ::chmod(shared.c_str(), 01777);
    ::chmod(own.c_str(), 0700);
    struct Case {
        std::optional<std::string> control;
        std::optional<std::string> runtime;
        fs::path temporary;
        fs::path expected;
    };
    auto uid = std::to_string(::getuid());
    std::vector<Case> const cases = {
        {"", "/run/user/1000", own, ""},
        {"/x/port.json", "/run/user/1000", own, "/x/port.json"},
        {std::nullopt, "/run/user/1000", own, "/run/user/1000/varneth-control.sock"},
        {std::nullopt, std::nullopt, shared, shared / ("varneth-" + uid) / "varneth-control.sock"},
        {std::nullopt, std::nullopt, own, own / "varneth-control.sock"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected.string());
        testing::ScopedEnv env;
        c.control ? env.set("VARNETH_CONTROL", *c.control) : env.unset("VARNETH_CONTROL");
        c.runtime ? env.set("XDG_RUNTIME_DIR", *c.runtime) : env.unset("XDG_RUNTIME_DIR");
        env.set("TMPDIR", c.temporary.string());
        EXPECT_EQ(agent_control_endpoint(), c.expected);
    }
}

TEST(ControlEndpoint, AnswersOnlyAsTheUsersOwn) {
    testing::TempRoot root;
    // The `.json` ending is what sends the probe down the port file path instead of the Unix
    // socket one.
    auto ports = [&](std::string const& name, std::string const& text) { return root.write(name + ".json", text); };
    // Two ports out of range, a token that is a number, a missing port and text that is not JSON.
    // Each is refused before a socket is opened, so the record with port 1 never leads to a
    // connection.
    for (auto const& text : {R"({"port":70000,"token":"t"})", R"({"port":-1,"token":"t"})", R"({"port":1,"token":5})",
                             R"({"token":"t"})", "not json"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(probe_control_endpoint(ports("bad", text)));
    }
    PortAnswerer good(R"({"result":"ok"})" "\n");
    EXPECT_TRUE(probe_control_endpoint(ports("good", fmt::format(R"({{"port":{},"token":"s3"}})", good.port()))));
    // Shows the exact bytes on the wire: the word auth, a space, the token from the file and one
    // newline.
    EXPECT_EQ(good.heard(), "auth s3\n");
    // Takes the token like the answerer above but replies without quotes, so only the check of the
    // reply can turn it down.
    PortAnswerer plain("ok\n");
    EXPECT_FALSE(probe_control_endpoint(ports("plain", fmt::format(R"({{"port":{},"token":"s3"}})", plain.port()))));

    EXPECT_FALSE(probe_control_endpoint(root.path() / "none.sock"));
    EXPECT_FALSE(probe_control_endpoint(""));
    auto listening = listen_unix(root.path() / "game.sock");
    EXPECT_TRUE(probe_control_endpoint(root.path() / "game.sock"));
}

// The port file's token goes only to a port whose listener is the user's own, as the
// kernel's socket tables say (port 0x1F90 = 8080).
TEST(ControlEndpoint, TheTokenGoesOnlyToTheUsersOwnListener) {
    // The parser drops the first line of a table unread, so every table here has to begin with
    // this heading or its first socket would be lost.
    std::string const head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    // Lays the fields out as the parser counts them from 0: local address at 1, state at 3, uid at
    // 7. The remote address keeps its IPv4 width in tcp6 rows too, which does no harm because the
    // parser doesn't read it.
    auto line = [](std::string const& local, std::string const& state, int uid) {
        return fmt::format("   0: {} 00000000:0000 {} 00000000:00000000 00:00000000 00000000  {}        0 1 1\n", local,
                           state, uid);
    };
    std::string const six_any = "00000000000000000000000000000000:1F90";
    struct Case {
        char const* name;
        std::string tcp;
        std::string tcp6;
        bool owned;
    };
    for (auto const& c : std::vector<Case>{
             {"on 127.0.0.1", head + line("0100007F:1F90", "0A", 1000), head, true},
             {"on every address", head + line("00000000:1F90", "0A", 1000), head, true},
             {"dual-stack ::", head, head + line(six_any, "0A", 1000), true},
             {"another user's", head + line("0100007F:1F90", "0A", 1001), head, false},
             {"ours beside another user's", head + line("0100007F:1F90", "0A", 1000), head + line(six_any, "0A", 1001), false},
             {"another port", head + line("0100007F:1F91", "0A", 1000), head, false},
             {"not listening", head + line("0100007F:1F90", "01", 1000), head, false},
             {"another address", head + line("0200007F:1F90", "0A", 1000), head, false},
             {"nothing", head, "", false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loopback_port_owned_by(c.tcp, c.tcp6, 8080, 1000), c.owned);
    }
}

// Goes through the choices in order: nothing listens, only the agent endpoint does, then both do.
TEST(ControlEndpoint, TheLaunchersSocketWinsOverTheAgentEndpoint) {
    testing::TempRoot root;
    testing::ScopedEnv env;
    auto runtime = root.path() / "runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    env.unset("VARNETH_CONTROL");
    env.set("XDG_RUNTIME_DIR", runtime.string());
    // bind doesn't create missing folders, so the one for the launcher's socket has to exist
    // before the test listens there.
    fs::create_directories(launcher_control_socket().parent_path());

    // No socket exists yet, so this is the fallback and not a probe that succeeded.
    EXPECT_EQ(find_control_socket(), launcher_control_socket());
    auto agent = listen_unix(runtime / "varneth-control.sock");
    EXPECT_EQ(find_control_socket(), runtime / "varneth-control.sock");
    // In a folder others may write into, the user's own listener still answers.
    ::chmod(runtime.c_str(), 0777);
    EXPECT_EQ(find_control_socket(), runtime / "varneth-control.sock");
    ::chmod(runtime.c_str(), 0700);
    // The agent's listener is still open here, so the next check shows precedence and not just the
    // one endpoint that is left.
    auto own = listen_unix(launcher_control_socket());
    EXPECT_EQ(find_control_socket(), launcher_control_socket());
    EXPECT_TRUE(control_socket_ready());
    EXPECT_EQ(control_socket_args(), (std::vector<std::string>{"--control-socket", launcher_control_socket().string()}));
}

}  // namespace
}  // namespace varneth::cli
