// The official server's poller against a loopback game server, and what the window
// keeps of its answers and of the links' address.
#include "window/root/launcher/official_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "support/temp_root.hpp"
#include "window/root/launcher/launcher.hpp"

namespace varneth::launcher {
namespace {

using namespace std::chrono_literals;

// A game server on 127.0.0.1 that answers every status request with the same count.
struct StatusServer {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    std::uint16_t port = 0;
    std::jthread thread;

    // Port zero is bound, so the system picks a free port and tests can run side by side;
    // getsockname then tells which one, and the poller's address is built from it.
    explicit StatusServer(std::string const& json) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::listen(listener, 4);
        // The reply is a length, a zero byte, the JSON's length and the JSON, with each length in
        // one byte. The test's JSON has 33 characters, so the body is 35 bytes long and the answer
        // starts with 35. A longer JSON, from 126 characters on, would need lengths of more than
        // one byte.
        std::string body(1, '\0');
        body.push_back(static_cast<char>(json.size()));
        body += json;
        std::string answer = std::string(1, static_cast<char>(body.size())) + body;
        thread = std::jthread([this, answer] {
            for (;;) {
                int client = ::accept(listener, nullptr, nullptr);
                if (client < 0) return;
                char buffer[512];
                // A client that sends nothing is closed without an answer. MSG_NOSIGNAL keeps a
                // client that has already hung up from ending the test process with SIGPIPE.
                if (::recv(client, buffer, sizeof buffer, 0) > 0) ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    // Shutting the listener down makes the blocked accept fail, which ends the thread's loop. It
    // must come before the thread member is destroyed, because that joins the thread and would
    // otherwise wait forever.
    ~StatusServer() {
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
    }
};

TEST(OfficialServer, ThePollerSendsTheCountAndEndsWithTheWindow) {
    StatusServer server(R"({"players":{"online":7,"max":20}})");
    set_official_server("127.0.0.1:" + std::to_string(server.port));
    auto channel = std::make_shared<MessageChannel>();
    std::optional<OfficialServerStatusFetched> got;
    {
        std::jthread poller([sender = MessageSender(channel)](std::stop_token stop) { official_server_poller(stop, sender); });
        // Looks up to 1000 times with 5 ms between, so a missing answer fails the test after about
        // five seconds instead of hanging it.
        for (int i = 0; i < 1000 && !got; ++i) {
            for (auto& message : channel->drain()) {
                if (auto* status = std::get_if<OfficialServerStatusFetched>(&message)) got = *status;
            }
            if (!got) std::this_thread::sleep_for(5ms);
        }
        // Leaving the scope stops the poller in its minute's wait.
    }
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->known);
    EXPECT_EQ(got->players, 7u);

    // No answer is sent as unknown; a window gone ends the loop after that one ping.
    int pings = 0;
    auto gone = std::make_shared<MessageChannel>();
    MessageSender sender(gone);
    gone.reset();
    // A default stop token can never be asked to stop, so only the failed send can end this call;
    // if the loop ignored it, the test would not return.
    official_server_poller(std::stop_token{}, sender, [&](std::string const& address) -> std::optional<std::uint64_t> {
        ++pings;
        EXPECT_EQ(address, "127.0.0.1:" + std::to_string(server.port));
        return std::nullopt;
    });
    EXPECT_EQ(pings, 1);
}

TEST(OfficialServer, TheWindowKeepsTheLastAnswerAndTheLinksAddress) {
    testing::TempRoot root;
    LauncherContext context;
    context.start_workers = false;
    auto entity = create_launcher(context);
    entity.update([&](Launcher& launcher) {
        EXPECT_FALSE(launcher.home_page.read().official_players);
        launcher.message_sender().send(OfficialServerStatusFetched{true, 12});
        launcher.handle_messages();
        EXPECT_EQ(launcher.home_page.read().official_players, 12u);
        // An unknown answer must clear the 12 kept before, not turn it into a count of zero.
        launcher.message_sender().send(OfficialServerStatusFetched{false, 0});
        launcher.handle_messages();
        EXPECT_FALSE(launcher.home_page.read().official_players);

        releases::Links links;
        links.official_server = "smp.example:25570";
        launcher.message_sender().send(LinksFetched{links});
        launcher.handle_messages();
        EXPECT_EQ(official_server_address(), "smp.example:25570");
        // Links without one keep the address there is.
        links.official_server = " ";
        launcher.message_sender().send(LinksFetched{links});
        launcher.handle_messages();
        EXPECT_EQ(official_server_address(), "smp.example:25570");
        // An address is kept without the blanks around it.
        links.official_server = " smp.example:25571\n";
        launcher.message_sender().send(LinksFetched{links});
        launcher.handle_messages();
        EXPECT_EQ(official_server_address(), "smp.example:25571");
    });
}

}  // namespace
}  // namespace varneth::launcher
