#include "game/internet/server_ping.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace varneth::internet {
namespace {

using namespace std::chrono_literals;

// A socket on 127.0.0.1 at the port given, or -1 when that port is taken.
int socket_at(int type, std::uint16_t port) {
    int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket on 127.0.0.1 at a port the system picks.
int bound_socket(int type, std::uint16_t& port) {
    // Port 0 lets the system choose, and getsockname tells which it was. A stream socket listens
    // at once, so a client can connect before the server's thread has reached accept.
    int fd = socket_at(type, 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    if (type == SOCK_STREAM) ::listen(fd, 4);
    return fd;
}

// A game server that takes one connection, keeps what it was sent and answers with
// fixed bytes (or holds the connection silent until the test ends).
struct FakeGameServer {
    // The order of these members matters: bound_socket writes the chosen port, so port has to be
    // initialised before listener, and the thread comes last because it uses the others.
    std::uint16_t port = 0;
    int listener = bound_socket(SOCK_STREAM, port);
    std::string received;
    std::jthread thread;

    explicit FakeGameServer(std::string answer, bool silent = false) {
        thread = std::jthread([this, answer = std::move(answer), silent](std::stop_token stop) {
            int client = ::accept(listener, nullptr, nullptr);
            char buffer[512];
            auto got = ::recv(client, buffer, sizeof buffer, 0);
            if (got > 0) received.assign(buffer, static_cast<std::size_t>(got));
            if (!silent) ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            while (silent && !stop.stop_requested()) std::this_thread::sleep_for(10ms);
            ::close(client);
        });
    }
    ~FakeGameServer() {
        // The stop request ends the silent wait. The thread is joined before the listener it uses
        // is closed; for that a client has to have connected, as accept has no time limit.
        thread.request_stop();
        thread.join();
        ::close(listener);
    }
};

// Both lengths are written as one byte, a correct varint up to 127, so json may hold at most 125
// bytes. A text of 24 bytes gets 24 as its size and 26 as the packet's.
std::string status_packet(std::string const& json) {
    std::string body(1, '\0');
    body.push_back(static_cast<char>(json.size()));
    body += json;
    return std::string(1, static_cast<char>(body.size())) + body;
}

TEST(ServerPing, ParsesAddresses) {
    struct Case {
        char const* text;
        std::optional<ServerAddress> address;
    };
    // An empty, non-numeric or too large port refuses the whole address instead of falling back to
    // 25565. "::1" has two colons and is all host, and after "]" nothing but a colon and a port
    // may follow.
    Case const cases[] = {
        {"  example.org ", ServerAddress{"example.org", 25565}},
        {"example.org:25566", ServerAddress{"example.org", 25566}},
        {"example.org:+7", ServerAddress{"example.org", 7}},
        {"example.org:", std::nullopt},
        {"example.org:ab", std::nullopt},
        {"example.org:70000", std::nullopt},
        {"::1", ServerAddress{"::1", 25565}},
        {"[::1]:25570", ServerAddress{"::1", 25570}},
        {"[::1]", ServerAddress{"::1", 25565}},
        {"[::1]x", std::nullopt},
        {"[::1", std::nullopt},
        {"", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_server_address(c.text), c.address);
    }
    auto bytes = status_request_bytes({"example.org", 25565});
    // 0x12 is the 18 bytes of the handshake: the id 0, 777 as 89 06, the length 11 and the name,
    // port 25565 as 63 DD, and state 1. The size 21 is given because the text holds zero bytes.
    EXPECT_EQ(bytes, std::string("\x12\x00\x89\x06\x0b" "example.org" "\x63\xdd\x01\x01\x00", 21));
}

TEST(ServerPing, ReadsTheStatusAnswer) {
    struct Case {
        std::string answer;
        std::variant<PlayerCount, std::string> result;
    };
    // The broken answers stop at different checks. E0 A7 12 is 96 + 39 * 128 + 18 * 16384 =
    // 300,000, which is over the limit and refused without a body. Five FF bytes each ask for a
    // further one. 05 announces five bytes where two follow, and 03 01 starts a packet with the id
    // 1.
    Case const cases[] = {
        {status_packet(R"({"players":{"online":3,"max":20}})"), PlayerCount{3, 20}},
        {status_packet(R"({"players":{"online":3}})"), PlayerCount{3, 0}},
        {status_packet(R"({"players":{"online":-1,"max":20}})"), std::string("no players.online")},
        {status_packet(R"({"version":{}})"), std::string("no players in the answer")},
        {std::string("\xe0\xa7\x12", 3), std::string("a status answer of 300000 bytes")},
        {std::string("\xff\xff\xff\xff\xff\x01", 6), std::string("a varint longer than 5 bytes")},
        {std::string("\x05\x01\x00", 3), std::string("failed to fill whole buffer")},
        {std::string("\x03\x01\x00\x00", 4), std::string("not a status answer")},
    };
    for (auto const& c : cases) {
        FakeGameServer server(c.answer);
        // The typed name and the target differ, so the comparison below shows that the handshake
        // carries the typed one.
        auto result = ping_server_status("example.org", {"127.0.0.1", server.port}, 3s);
        if (auto const* count = std::get_if<PlayerCount>(&c.result)) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, *count);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), std::get<std::string>(c.result));
        }
        EXPECT_EQ(server.received, status_request_bytes({"example.org", 25565}));
    }
    // The connect succeeds but no byte comes, so the read has to end by its 200 ms timeout.
    FakeGameServer silent("", true);
    EXPECT_FALSE(ping_server_status("example.org", {"127.0.0.1", silent.port}, 200ms));
}

TEST(SrvLookup, ReadsNameServers) {
    // The comment, the indented line, the host name and the keyword without a value are all passed
    // over, which leaves two addresses.
    auto servers = resolv_conf_nameservers(
        "# nameserver 9.9.9.9\nnameserver fe80::1%eth0\r\nnameserver 1.1.1.1\n nameserver 8.8.8.8\n"
        "nameserver dns.example\nsearch example.org\nnameserver\n");
    EXPECT_EQ(servers, (std::vector<NameServer>{{"fe80::1", 53}, {"1.1.1.1", 53}}));
}

std::string u16(std::uint16_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xff)};
}

std::string encoded(std::string const& dotted) {
    std::string out;
    std::size_t start = 0;
    while (start < dotted.size()) {
        // The last label has no dot after it, so min turns npos into the end of the text.
        // "mc.example.net" becomes 2 mc 7 example 3 net 0, which is 16 bytes.
        auto dot = std::min(dotted.find('.', start), dotted.size());
        out.push_back(static_cast<char>(dot - start));
        out += dotted.substr(start, dot - start);
        start = dot + 1;
    }
    return out + std::string(1, '\0');
}

// An answer to `query` (its id and question copied) with the given flags and SRV records.
std::string answer_to(std::string const& query, std::uint16_t flags,
                      std::vector<std::pair<std::uint16_t, ServerAddress>> const& records) {
    std::string out = query.substr(0, 2) + u16(flags) + u16(1) + u16(static_cast<std::uint16_t>(records.size())) +
                      u16(0) + u16(0) + query.substr(12);
    for (auto const& [priority, target] : records) {
        auto data = u16(priority) + u16(0) + u16(target.port) + encoded(target.host);
        // C0 0C points back to offset 12, where the question's name starts. Type 33, class 1 and a
        // time to live of zero follow, then the data length: 22 for "mc.example.net", from 6 fixed
        // bytes and 16 of name.
        out += std::string("\xc0\x0c", 2) + u16(33) + u16(1) + std::string(4, '\0') +
               u16(static_cast<std::uint16_t>(data.size())) + data;
    }
    return out;
}

// A name server on 127.0.0.1 that answers each UDP query through `reply` (an empty
// reply stays silent) and, when asked over TCP, with `tcp_reply`.
struct FakeNameServer {
    std::uint16_t port = 0;
    int udp = -1;
    int tcp = -1;
    std::vector<std::string> queries;
    std::jthread thread;
    std::jthread tcp_thread;

    FakeNameServer(std::function<std::string(std::string const&)> reply,
                   std::function<std::string(std::string const&)> tcp_reply = {}) {
        if (!tcp_reply) {
            udp = bound_socket(SOCK_DGRAM, port);
        }
        // TCP is asked at the UDP port. A port free for one protocol may be taken for
        // the other (a closed connection keeps its port a while), so the pair is
        // taken where both are free.
        for (int attempt = 0; tcp_reply && udp < 0 && attempt < 100; ++attempt) {
            tcp = bound_socket(SOCK_STREAM, port);
            udp = socket_at(SOCK_DGRAM, port);
            if (udp < 0) {
                ::close(tcp);
                tcp = -1;
            }
        }
        // Without this timeout the thread would stay in recvfrom and not see the stop request.
        timeval wait{0, 100'000};
        ::setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        thread = std::jthread([this, reply](std::stop_token stop) {
            while (!stop.stop_requested()) {
                char buffer[512];
                sockaddr_storage from{};
                socklen_t length = sizeof from;
                auto got = ::recvfrom(udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (got <= 0) continue;
                std::string query(buffer, static_cast<std::size_t>(got));
                queries.push_back(query);
                auto answer = reply(query);
                if (!answer.empty()) ::sendto(udp, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
            }
        });
        if (tcp >= 0) {
            tcp_thread = std::jthread([this, tcp_reply] {
                int client = ::accept(tcp, nullptr, nullptr);
                char size[2];
                ::recv(client, size, 2, MSG_WAITALL);
                std::string query(static_cast<std::size_t>((static_cast<std::uint8_t>(size[0]) << 8) | static_cast<std::uint8_t>(size[1])), '\0');
                ::recv(client, query.data(), query.size(), MSG_WAITALL);
                // The first two bytes are kept free for the length, which does not count itself.
                auto answer = u16(0) + tcp_reply(query);
                answer[0] = static_cast<char>((answer.size() - 2) >> 8);
                answer[1] = static_cast<char>((answer.size() - 2) & 0xff);
                ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                ::close(client);
            });
        }
    }
    ~FakeNameServer() {
        thread.request_stop();
        thread.join();
        ::close(udp);
        // The shutdown wakes an accept that no client has reached. tcp_thread is joined when the
        // members are destroyed, after this body, and could otherwise wait forever.
        if (tcp >= 0) {
            ::shutdown(tcp, SHUT_RDWR);
            ::close(tcp);
        }
    }
    NameServer address() const { return {"127.0.0.1", port}; }
};

TEST(SrvLookup, FollowsTheFirstServerThatAnswers) {
    FakeNameServer silent([](std::string const&) { return std::string(); });
    FakeNameServer found([](std::string const& q) {
        // 0x8180 is a good answer: the response bit, recursion asked for and available, code 0.
        // The first record is used; the priorities 20 and 10 play no part.
        return answer_to(q, 0x8180, {{20, {"mc.example.net", 25570}}, {10, {"other.example.net", 1}}});
    });
    auto target = srv_target({"play.example.org", 25565}, {silent.address(), found.address()});
    EXPECT_EQ(target, (ServerAddress{"mc.example.net.", 25570}));
    ASSERT_EQ(found.queries.size(), 1u);
    EXPECT_EQ(found.queries[0].substr(12), encoded("_minecraft._tcp.play.example.org") + std::string("\x00\x21\x00\x01", 4));

    // 0x8183 carries code 3, no such name, which ends the search: the second server is not asked
    // and the typed address comes back.
    FakeNameServer missing([](std::string const& q) { return answer_to(q, 0x8183, {}); });
    FakeNameServer unasked([](std::string const& q) { return answer_to(q, 0x8180, {{1, {"no.example", 1}}}); });
    EXPECT_EQ(srv_target({"play.example.org", 25565}, {missing.address(), unasked.address()}),
              (ServerAddress{"play.example.org", 25565}));
    EXPECT_TRUE(unasked.queries.empty());
    for (auto const& plain : {ServerAddress{"play.example.org", 25566}, ServerAddress{"192.168.1.5", 25565},
                              ServerAddress{"::1", 25565}, ServerAddress{"localhost", 25565}}) {
        EXPECT_EQ(srv_target(plain, {unasked.address()}), plain);
    }
    EXPECT_TRUE(unasked.queries.empty());
}

TEST(SrvLookup, AsksOverTcpWhenTruncated) {
    // 0x8380 is 0x8180 with the truncated bit 0x0200. The UDP answer has no record, so the target
    // must have come over TCP.
    FakeNameServer truncated([](std::string const& q) { return answer_to(q, 0x8380, {}); },
                             [](std::string const& q) { return answer_to(q, 0x8180, {{1, {"tcp.example.net", 25571}}}); });
    EXPECT_EQ(query_srv("_minecraft._tcp.x.example.", {truncated.address()}), (ServerAddress{"tcp.example.net.", 25571}));
}

TEST(SrvLookup, RefusesNamesThatLoopOrDoNotFit) {
    // Twelve zero bytes take the header's place. At offset 12, C0 0E points ahead to 14, where a
    // zero byte would end the name, and C0 0C points to itself; neither goes backwards.
    std::string forward = std::string(12, '\0') + std::string("\xc0\x0e\x00", 3);
    EXPECT_FALSE(read_dns_name(forward, 12));
    std::string self = std::string(12, '\0') + std::string("\xc0\x0c", 2);
    EXPECT_FALSE(read_dns_name(self, 12));
    EXPECT_EQ(read_dns_name(std::string("\x00", 1), 0).value().first, ".");
    // 63 is the longest label a length byte can carry, as its two top bits mark pointers.
    EXPECT_FALSE(srv_query(std::string(64, 'a') + ".example", 1));
    EXPECT_TRUE(srv_query(std::string(63, 'a') + ".example", 1));
}

}  // namespace
}  // namespace varneth::internet
