// How many players are on a Minecraft or Varneth game server, asked the way the game's
// server list asks: a handshake that announces the status state, a status request,
// and one answer packet with a JSON text. A name without a port may point elsewhere
// through its "_minecraft._tcp." SRV record, which a small DNS client of its own reads
// from the name servers of /etc/resolv.conf.
// Guarantees: every wait is bounded (1 s per DNS step, 3 s per connect, read or write
// of the ping); an answer is capped at 262,144 bytes before anything is allocated for
// it; DNS names are read with at most 128 steps and only backward pointers.
// Thread rule: blocking calls; never from the window's thread. Nothing is shared.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace varneth::internet {

struct ServerAddress {
    std::string host;
    std::uint16_t port = 25565;
    bool operator==(ServerAddress const&) const = default;
};

// "host", "host:port", a bare IPv6 address, "[v6]" or "[v6]:port"; nothing when invalid.
std::optional<ServerAddress> parse_server_address(std::string_view text);

struct PlayerCount {
    std::uint64_t online = 0;
    std::uint64_t max = 0;
    bool operator==(PlayerCount const&) const = default;
};

// The handshake (protocol 777, next state status) and the status request, as sent.
std::string status_request_bytes(ServerAddress const& address);

// The exchange with `target`; the handshake names the address as typed.
Result<PlayerCount> ping_server_status(std::string_view address, ServerAddress const& target,
                                       std::chrono::milliseconds timeout);

// The count behind an address after its SRV lookup, or nothing on any failure.
std::optional<PlayerCount> server_player_count(std::string_view address);

struct NameServer {
    std::string ip;
    std::uint16_t port = 53;
    bool operator==(NameServer const&) const = default;
};

// The "nameserver" lines of a resolv.conf text, in order, zone indexes dropped.
std::vector<NameServer> resolv_conf_nameservers(std::string_view text);

enum class SrvKind { Found, None, Truncated, Bad };
struct SrvAnswer {
    SrvKind kind = SrvKind::Bad;
    ServerAddress target;
};

// A DNS name at `offset`: the name (ending in ".") and the offset after it.
Result<std::pair<std::string, std::size_t>> read_dns_name(std::string_view bytes, std::size_t offset);
SrvAnswer parse_srv_answer(std::string_view bytes, std::uint16_t id);
// The query for the name's SRV record, or nothing for a name DNS cannot carry.
std::optional<std::string> srv_query(std::string_view name, std::uint16_t id);

// The SRV record's target and port, asking the servers in order.
std::optional<ServerAddress> query_srv(std::string_view name, std::vector<NameServer> const& servers);

// The host and port to connect to: the SRV record's for a name on 25565, else as given.
ServerAddress srv_target(ServerAddress const& address, std::vector<NameServer> const& servers);
ServerAddress srv_target(ServerAddress const& address);

}  // namespace varneth::internet
