// The sign-in client's own name resolution: the addresses of a host with the IPv4 and
// IPv6 families alternating, so that one family that does not route cannot hold up a
// sign-in while every address of it is tried first.
// Thread rule: any thread; blocking (the system resolver).
#pragma once

#include <sys/socket.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::microsoft {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    int family() const { return storage.ss_family; }
    // The numeric address without the port ("127.0.0.1", "::1").
    std::string numeric() const;
};

// The addresses of the first address's family and those of the other family each keep
// their order; the result alternates between them until one runs out.
std::vector<SocketAddress> interleave_address_families(std::vector<SocketAddress> addresses);

// Resolves a "host:port" text ("[v6]:port" for a numeric IPv6 address) with the system
// resolver and interleaves the families.
Result<std::vector<SocketAddress>> resolve_sign_in_address(std::string_view host_port);

// The HTTP client's entry "host:port:address,address" for a URL, in resolution order.
Result<std::string> resolve_entry_for_url(std::string_view url);

}  // namespace varneth::microsoft
