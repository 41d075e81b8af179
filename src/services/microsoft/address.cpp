/*
 * Looks up a host's addresses and orders them so that IPv4 and IPv6 take turns. For a URL,
 * resolve_entry_for_url cuts out the host and port, has resolve_sign_in_address query the system
 * resolver and interleave the answer, then writes the addresses into one entry text. Nothing is
 * cached, so each call that reaches the resolver blocks until it answers.
 */
#include "services/microsoft/address.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>
#include <deque>

namespace varneth::microsoft {

std::string SocketAddress::numeric() const {
    // INET6_ADDRSTRLEN also covers the shorter IPv4 text. The zeroed buffer makes the result empty
    // for any other family.
    char text[INET6_ADDRSTRLEN] = {};
    if (family() == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in const*>(&storage)->sin_addr, text, sizeof text);
    } else if (family() == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6 const*>(&storage)->sin6_addr, text, sizeof text);
    }
    return text;
}

std::vector<SocketAddress> interleave_address_families(std::vector<SocketAddress> addresses) {
    if (addresses.empty()) {
        return addresses;
    }
    // The resolver's first choice stays first; its family leads each round.
    int first_family = addresses.front().family();
    std::deque<SocketAddress> first;
    std::deque<SocketAddress> other;
    for (auto& address : addresses) {
        (address.family() == first_family ? first : other).push_back(address);
    }
    std::vector<SocketAddress> result;
    result.reserve(addresses.size());
    // Each round takes one from each queue that still has some, so when one runs out the rest of
    // the other follows in order.
    while (!first.empty() || !other.empty()) {
        if (!first.empty()) {
            result.push_back(first.front());
            first.pop_front();
        }
        if (!other.empty()) {
            result.push_back(other.front());
            other.pop_front();
        }
    }
    return result;
}

Result<std::vector<SocketAddress>> resolve_sign_in_address(std::string_view host_port) {
    // The last colon is the one before the port, even in "[::1]:443".
    auto colon = host_port.rfind(':');
    if (colon == std::string_view::npos) {
        return fail("{}: no port", host_port);
    }
    std::string host(host_port.substr(0, colon));
    std::string port(host_port.substr(colon + 1));
    // getaddrinfo expects an IPv6 address without its brackets.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    addrinfo hints{};
    // Without a socket type the resolver may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    // The port must be digits, so no service name is looked up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int code = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); code != 0) {
        return fail("{}: {}", host_port, gai_strerror(code));
    }
    std::vector<SocketAddress> addresses;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) {
            continue;
        }
        SocketAddress address;
        // The entry belongs to the resolver's list, which is freed below, so the address is copied
        // out. sockaddr_storage has room for either family.
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        addresses.push_back(address);
    }
    freeaddrinfo(found);
    return interleave_address_families(std::move(addresses));
}

Result<std::string> resolve_entry_for_url(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) {
        return fail("{}: not an address", url);
    }
    bool https = url.substr(0, scheme_end) == "https";
    auto rest = url.substr(scheme_end + 3);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string host;
    std::string port = https ? "443" : "80";
    // This must come before the search for a port colon, since an IPv6 address has colons of its
    // own.
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        host = std::string(authority.substr(0, close + 1));
        if (close + 1 < authority.size() && authority[close + 1] == ':') {
            port = std::string(authority.substr(close + 2));
        }
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = std::string(authority.substr(0, colon));
        port = std::string(authority.substr(colon + 1));
    } else {
        host = std::string(authority);
    }
    auto addresses = TRY(resolve_sign_in_address(host + ":" + port));
    std::string entry = host + ":" + port + ":";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0) {
            entry += ',';
        }
        bool v6 = addresses[i].family() == AF_INET6;
        entry += v6 ? "[" + addresses[i].numeric() + "]" : addresses[i].numeric();
    }
    return entry;
}

}  // namespace varneth::microsoft
