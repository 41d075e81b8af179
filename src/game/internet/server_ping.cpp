/*
 * Turns a typed address into a player count over blocking POSIX sockets. server_player_count
 * parses the text, srv_target may swap host and port for those of an SRV record, and
 * ping_server_status connects there, sends the request and checks the answer layer by layer down
 * to its JSON. The lookup sends one query to the name servers in turn, over UDP first and over TCP
 * when the answer is truncated. A failed lookup is no error: the address is then used as given.
 */
#include "game/internet/server_ping.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/random.hpp"
#include "base/text.hpp"

namespace varneth::internet {

namespace {

// The length an answer announces is a varint that can reach about 4 billion, and the buffer is
// allocated from it, so it is checked against this first.
constexpr std::uint32_t k_status_limit = 262'144;
constexpr std::chrono::milliseconds k_dns_wait{1000};

// The whole text has to be a number from 0 to 65535. from_chars does not take a plus sign, so one
// is removed by hand: "+7" gives 7, while "++7", "" and "70000" give nothing.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint16_t port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return port;
}

// Writes seven bits per byte, lowest first, with the top bit set while more follow. 777 is 0x309:
// its low seven bits, 0x09, become 0x89, and the remaining 6 becomes 0x06. The do loop gives zero
// one byte instead of none.
void put_varint(std::string& out, std::uint32_t value) {
    do {
        auto byte = static_cast<std::uint8_t>(value & 0x7f);
        value >>= 7;
        if (value) byte |= 0x80;
        out.push_back(static_cast<char>(byte));
    } while (value);
}

// Has to be called right after the failed call, before another one can change errno.
std::string errno_text() { return base::system_error_text(errno); }

struct Socket {
    base::UniqueFd fd;

    static Result<Socket> open(int family, int type) {
        int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
        if (fd < 0) return fail("{}", errno_text());
        return Socket{base::UniqueFd(fd)};
    }

    // The limit holds for each single recv or send, not for a whole read_exactly. 1500 ms becomes
    // 1 s and 500,000 microseconds, as tv_usec has to stay below a million. A wait of zero would
    // mean no limit.
    Result<void> set_timeouts(std::chrono::milliseconds wait) const {
        timeval value{};
        value.tv_sec = static_cast<time_t>(wait.count() / 1000);
        value.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
        if (::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0 ||
            ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) != 0) {
            return fail("{}", errno_text());
        }
        return {};
    }

    // A connect that gives up after `wait`.
    Result<void> connect(sockaddr const* address, socklen_t length, std::chrono::milliseconds wait) const {
        // The socket is non-blocking just for the connect, so that poll can do the waiting. The
        // old flags come back on success because the later reads and writes rely on blocking calls
        // with timeouts.
        int flags = ::fcntl(fd.get(), F_GETFL);
        ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
        if (::connect(fd.get(), address, length) != 0) {
            if (errno != EINPROGRESS) return fail("{}", errno_text());
            pollfd poll_fd{fd.get(), POLLOUT, 0};
            int ready = ::poll(&poll_fd, 1, static_cast<int>(wait.count()));
            if (ready == 0) return fail("{}", base::system_error_text(ETIMEDOUT));
            if (ready < 0) return fail("{}", errno_text());
            // poll also reports a refused connect as ready, so the outcome has to be read from
            // SO_ERROR.
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0) return fail("{}", base::system_error_text(error));
        }
        ::fcntl(fd.get(), F_SETFL, flags);
        return {};
    }

    Result<void> write_all(std::string_view bytes) const {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a closed peer into an error instead of a signal that would end
            // the program. A send may take just part of the bytes, so the loop goes on with the
            // rest.
            auto sent = ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0) return fail("{}", errno_text());
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return {};
    }

    // Allocates count bytes before reading, so the caller has to bound it: the ping checks
    // k_status_limit, and a 16-bit DNS length is at most 65,535. A peer that closes early is a
    // failure, not a short result.
    Result<std::string> read_exactly(std::size_t count) const {
        std::string out(count, '\0');
        std::size_t filled = 0;
        while (filled < count) {
            auto got = ::recv(fd.get(), out.data() + filled, count - filled, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return fail("{}", errno_text());
            if (got == 0) return fail("failed to fill whole buffer");
            filled += static_cast<std::size_t>(got);
        }
        return out;
    }
};

// A varint of at most 5 bytes from the front of `bytes`, which is advanced past it.
Result<std::uint32_t> take_varint(std::string_view& bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        if (bytes.empty()) return fail("failed to fill whole buffer");
        auto byte = static_cast<std::uint8_t>(bytes.front());
        bytes.remove_prefix(1);
        // Five groups of seven bits make 35, so the top three bits of a fifth group fall off the
        // 32-bit value.
        value |= static_cast<std::uint32_t>(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80)) return value;
    }
    return fail("a varint longer than 5 bytes");
}

Result<PlayerCount> read_status_json(std::string_view text) {
    auto json = TRY(base::parse_json(text));
    auto players = json.is_object() ? json.find("players") : json.end();
    if (!json.is_object() || players == json.end()) return fail("no players in the answer");
    // Takes whole numbers from zero up. The parser keeps negative numbers as signed and the others
    // as unsigned, so the two are told apart; 3.0, "3" and -1 give nothing. Without online the
    // answer fails, without max it counts as 0.
    auto integer = [&](char const* key) -> std::optional<std::uint64_t> {
        if (!players->is_object()) return std::nullopt;
        auto found = players->find(key);
        if (found == players->end() || !found->is_number_integer()) return std::nullopt;
        if (found->is_number_unsigned()) return found->get<std::uint64_t>();
        auto value = found->get<std::int64_t>();
        if (value < 0) return std::nullopt;
        return static_cast<std::uint64_t>(value);
    };
    auto online = integer("online");
    if (!online) return fail("no players.online");
    return PlayerCount{*online, integer("max").value_or(0)};
}

bool is_ip_literal(std::string_view host) {
    in6_addr v6{};
    in_addr v4{};
    std::string text(host);
    return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

std::optional<sockaddr_storage> socket_address(NameServer const& server, socklen_t& length) {
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, server.ip.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(server.port);
        length = sizeof(sockaddr_in);
        return storage;
    }
    if (::inet_pton(AF_INET6, server.ip.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(server.port);
        length = sizeof(sockaddr_in6);
        return storage;
    }
    return std::nullopt;
}

// The caller makes sure that at + 1 is inside bytes. The casts matter where char is signed: 0xdd
// would otherwise be negative and spoil 0x63dd, which is 25565.
std::uint16_t big_endian_16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[at]) << 8) | static_cast<std::uint8_t>(bytes[at + 1]));
}

// Each failure here gives the default Bad answer, and so does one that is truncated again, so that
// query_srv moves on to the next server.
SrvAnswer ask_over_tcp(sockaddr_storage const& address, socklen_t length, std::string const& query, std::uint16_t id) {
    auto socket = Socket::open(address.ss_family, SOCK_STREAM);
    if (!socket || !socket->connect(reinterpret_cast<sockaddr const*>(&address), length, k_dns_wait) ||
        !socket->set_timeouts(k_dns_wait)) {
        return {};
    }
    // DNS over TCP puts a two-byte length, high byte first, before a message, because a stream has
    // no message borders.
    std::string framed;
    framed.push_back(static_cast<char>(query.size() >> 8));
    framed.push_back(static_cast<char>(query.size() & 0xff));
    framed += query;
    if (!socket->write_all(framed)) return {};
    auto size = socket->read_exactly(2);
    if (!size) return {};
    auto answer = socket->read_exactly(big_endian_16(*size, 0));
    if (!answer) return {};
    auto parsed = parse_srv_answer(*answer, id);
    if (parsed.kind == SrvKind::Truncated) return {};
    return parsed;
}

SrvAnswer ask(NameServer const& server, std::string const& query, std::uint16_t id) {
    socklen_t length = 0;
    auto address = socket_address(server, length);
    if (!address) return {};
    auto socket = Socket::open(address->ss_family, SOCK_DGRAM);
    if (!socket || !socket->set_timeouts(k_dns_wait)) return {};
    // Connecting a UDP socket sends nothing; it limits recv to datagrams from this server's
    // address.
    if (::connect(socket->fd.get(), reinterpret_cast<sockaddr const*>(&*address), length) != 0) return {};
    if (::send(socket->fd.get(), query.data(), query.size(), MSG_NOSIGNAL) < 0) return {};
    // A plain DNS answer over UDP holds at most 512 bytes; a longer one comes with the truncated
    // flag and is asked for again over TCP.
    char buffer[512];
    auto got = ::recv(socket->fd.get(), buffer, sizeof buffer, 0);
    socket->fd = base::UniqueFd();
    if (got < 0) return {};
    auto parsed = parse_srv_answer(std::string_view(buffer, static_cast<std::size_t>(got)), id);
    if (parsed.kind == SrvKind::Truncated) return ask_over_tcp(*address, length, query, id);
    return parsed;
}

}  // namespace

std::optional<ServerAddress> parse_server_address(std::string_view given) {
    auto text = base::trim_white_space(given);
    if (text.empty()) return std::nullopt;
    // The brackets show where an IPv6 address ends, so that a port can follow. In "[::1]:25570"
    // the closing one is at 4, the host is the three characters before it and the rest is
    // ":25570".
    if (text.starts_with('[')) {
        auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        ServerAddress address{std::string(text.substr(1, close - 1))};
        auto rest = text.substr(close + 1);
        if (rest.empty()) return address;
        if (rest.front() != ':') return std::nullopt;
        auto port = parse_port(rest.substr(1));
        if (!port) return std::nullopt;
        address.port = *port;
        return address;
    }
    auto colons = std::count(text.begin(), text.end(), ':');
    // One colon separates host and port. Two or more are taken as a bare IPv6 address, whose last
    // group must not be read as a port.
    if (colons == 0 || colons >= 2) return ServerAddress{std::string(text)};
    auto colon = text.find(':');
    auto port = parse_port(text.substr(colon + 1));
    if (!port) return std::nullopt;
    return ServerAddress{std::string(text.substr(0, colon)), *port};
}

std::string status_request_bytes(ServerAddress const& address) {
    std::string body;
    body.push_back(0x00);
    put_varint(body, 777);
    put_varint(body, static_cast<std::uint32_t>(address.host.size()));
    body += address.host;
    body.push_back(static_cast<char>(address.port >> 8));
    body.push_back(static_cast<char>(address.port & 0xff));
    body.push_back(0x01);
    // The body is built first because its length goes in front of it. The status request that
    // follows is a packet of length 1 with the id 0; its explicit size keeps the zero byte, which
    // would end a C string.
    std::string out;
    put_varint(out, static_cast<std::uint32_t>(body.size()));
    out += body;
    out += std::string("\x01\x00", 2);
    return out;
}

Result<PlayerCount> ping_server_status(std::string_view text, ServerAddress const& target,
                                       std::chrono::milliseconds timeout) {
    auto address = parse_server_address(text);
    if (!address) return fail("not a server address");
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    auto port = std::to_string(target.port);
    if (int error = ::getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found); error != 0) {
        return fail("{}", ::gai_strerror(error));
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
    if (!found) return fail("the name has no address");
    auto socket = TRY(Socket::open(found->ai_family, SOCK_STREAM));
    TRY(socket.connect(found->ai_addr, found->ai_addrlen, timeout));
    TRY(socket.set_timeouts(timeout));
    TRY(socket.write_all(status_request_bytes(*address)));

    // Read byte by byte, so that nothing past the length is taken from the stream; take_varint
    // works on bytes already in memory.
    std::uint32_t length = 0;
    for (int i = 0;; ++i) {
        if (i == 5) return fail("a varint longer than 5 bytes");
        auto byte = static_cast<std::uint8_t>(TRY(socket.read_exactly(1))[0]);
        length |= static_cast<std::uint32_t>(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80)) break;
    }
    if (length == 0 || length > k_status_limit) return fail("a status answer of {} bytes", length);
    auto packet = TRY(socket.read_exactly(length));
    std::string_view rest = packet;
    // The packet holds the id 0, the size of the JSON text and the text. The size has to match
    // what is left, so extra bytes are refused as well as missing ones.
    if (TRY(take_varint(rest)) != 0) return fail("not a status answer");
    auto size = TRY(take_varint(rest));
    if (static_cast<std::int32_t>(size) < 0 || size != rest.size()) return fail("a status answer of the wrong length");
    if (!base::is_valid_utf8(rest)) return fail("invalid UTF-8 in the status answer");
    return read_status_json(rest);
}

std::optional<PlayerCount> server_player_count(std::string_view text) {
    auto address = parse_server_address(text);
    if (!address) return std::nullopt;
    auto counted = ping_server_status(text, srv_target(*address), std::chrono::seconds(3));
    if (!counted) return std::nullopt;
    return *counted;
}

std::vector<NameServer> resolv_conf_nameservers(std::string_view text) {
    std::vector<NameServer> servers;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.size() >= 10 && line.starts_with("nameserver")) {
            auto words = base::split_white_space(line.substr(10));
            if (!words.empty()) {
                // inet_pton does not take a zone index, so "fe80::1%eth0" becomes "fe80::1".
                // Without a "%", find gives npos and the word stays whole.
                auto word = std::string(words.front().substr(0, words.front().find('%')));
                in_addr v4{};
                in6_addr v6{};
                if (::inet_pton(AF_INET, word.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, word.c_str(), &v6) == 1) {
                    servers.push_back({word, 53});
                }
            }
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return servers;
}

Result<std::pair<std::string, std::size_t>> read_dns_name(std::string_view bytes, std::size_t offset) {
    std::string name;
    // The name ends right after its first pointer, wherever later ones lead. With C0 0C at offset
    // 30, reading goes on at 12 and the returned offset is 32.
    std::optional<std::size_t> end_after_pointer;
    std::size_t at = offset;
    // Labels and pointers both count as steps. Backward pointers alone do not rule out a loop,
    // since labels can lead forward to the same pointer again; the limit ends that.
    for (int step = 0; step < 128; ++step) {
        if (at >= bytes.size()) return fail("a name past the end of the answer");
        auto byte = static_cast<std::uint8_t>(bytes[at]);
        if (byte == 0) {
            if (name.empty()) name = ".";
            return std::pair{name, end_after_pointer.value_or(at + 1)};
        }
        if (byte >= 0xc0) {
            if (at + 1 >= bytes.size()) return fail("a name past the end of the answer");
            std::size_t target = (static_cast<std::size_t>(byte & 0x3f) << 8) | static_cast<std::uint8_t>(bytes[at + 1]);
            if (target >= at) return fail("a name pointer that does not point backwards");
            if (!end_after_pointer) end_after_pointer = at + 2;
            at = target;
            continue;
        }
        if (byte >= 0x40) return fail("a name label of an unknown kind");
        if (at + 1 + byte > bytes.size()) return fail("a name past the end of the answer");
        auto label = bytes.substr(at + 1, byte);
        if (!base::is_valid_utf8(label)) return fail("a name label that is not UTF-8");
        name.append(label);
        name.push_back('.');
        at += 1 + byte;
    }
    return fail("a name of more than 128 steps");
}

SrvAnswer parse_srv_answer(std::string_view bytes, std::uint16_t id) {
    if (bytes.size() < 4 || big_endian_16(bytes, 0) != id) return {};
    auto flags = big_endian_16(bytes, 2);
    if (!(flags & 0x8000)) return {};
    if (flags & 0x0200) return {SrvKind::Truncated, {}};
    auto code = flags & 0x000f;
    // Code 3 says that the name does not exist, which is final: None stops the search. Other error
    // codes give Bad, and the next server is asked.
    if (code == 3) return {SrvKind::None, {}};
    if (code != 0 || bytes.size() < 6) return {};
    // The questions start after the 12-byte header. Each is a name and four bytes of type and
    // class; an offset past the end is caught by the next read_dns_name.
    std::size_t at = 12;
    auto questions = big_endian_16(bytes, 4);
    for (std::uint16_t q = 0; q < questions; ++q) {
        auto name = read_dns_name(bytes, at);
        if (!name) return {};
        at = name->second + 4;
    }
    if (bytes.size() < 8) return {};
    auto answers = big_endian_16(bytes, 6);
    if (answers == 0) return {SrvKind::None, {}};
    for (std::uint16_t a = 0; a < answers; ++a) {
        auto name = read_dns_name(bytes, at);
        if (!name) return {};
        at = name->second;
        // Ten fixed bytes follow the name: type, class and time to live take eight, the data
        // length two.
        if (at + 10 > bytes.size()) return {};
        auto type = big_endian_16(bytes, at);
        std::size_t data_length = big_endian_16(bytes, at + 8);
        std::size_t data = at + 10;
        if (data + data_length > bytes.size()) return {};
        // Type 33 is SRV. Its data is priority, weight and port, two bytes each, then a target of
        // at least one byte, hence 7. The first such record is taken without comparing priorities;
        // other records are skipped by their length. The target is read from the whole message,
        // since its pointers count from the message's start.
        if (type == 33 && data_length >= 7) {
            auto target = read_dns_name(bytes, data + 6);
            if (!target) return {};
            return {SrvKind::Found, {target->first, big_endian_16(bytes, data + 4)}};
        }
        at = data + data_length;
    }
    return {SrvKind::None, {}};
}

std::optional<std::string> srv_query(std::string_view name, std::uint16_t id) {
    while (name.ends_with('.')) name.remove_suffix(1);
    std::string encoded;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto dot = name.find('.', start);
        auto label = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An empty label would read as the end of the name, and a length over 63 would collide
        // with the pointer bits.
        if (label.empty() || label.size() > 63) return std::nullopt;
        encoded.push_back(static_cast<char>(label.size()));
        encoded.append(label);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    encoded.push_back('\0');
    if (encoded.size() > 255) return std::nullopt;
    std::string query;
    // The header: the id, the flag that asks for recursion, one question, and no records in the
    // other three sections.
    for (std::uint16_t value : {id, std::uint16_t{0x0100}, std::uint16_t{1}, std::uint16_t{0}, std::uint16_t{0},
                                std::uint16_t{0}}) {
        query.push_back(static_cast<char>(value >> 8));
        query.push_back(static_cast<char>(value & 0xff));
    }
    query += encoded;
    query += std::string("\x00\x21\x00\x01", 4);
    return query;
}

std::optional<ServerAddress> query_srv(std::string_view name, std::vector<NameServer> const& servers) {
    if (servers.empty()) return std::nullopt;
    auto random = base::random_bytes(2);
    if (!random) return std::nullopt;
    auto id = big_endian_16(*random, 0);
    auto query = srv_query(name, id);
    if (!query) return std::nullopt;
    // Bad moves on to the next server; None ends the search, as a server has said that there is no
    // record. Truncated does not arrive here, because ask settles it over TCP.
    for (auto const& server : servers) {
        auto answer = ask(server, *query, id);
        if (answer.kind == SrvKind::Found) return answer.target;
        if (answer.kind == SrvKind::None) return std::nullopt;
    }
    return std::nullopt;
}

ServerAddress srv_target(ServerAddress const& address, std::vector<NameServer> const& servers) {
    // A typed ":25565" cannot be told from the default port, so it is looked up too.
    if (address.port != 25565 || is_ip_literal(address.host) || address.host == "localhost") return address;
    std::string_view host = address.host;
    while (host.ends_with('.')) host.remove_suffix(1);
    if (auto found = query_srv(fmt::format("_minecraft._tcp.{}.", host), servers)) return *found;
    return address;
}

ServerAddress srv_target(ServerAddress const& address) {
    // An unreadable file gives an empty server list, for which query_srv returns nothing and the
    // address stays as given.
    auto text = base::read_whole_file("/etc/resolv.conf", 1 << 20);
    return srv_target(address, text ? resolv_conf_nameservers(*text) : std::vector<NameServer>{});
}

}  // namespace varneth::internet
