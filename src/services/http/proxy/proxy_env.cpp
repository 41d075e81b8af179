#include "services/http/proxy/proxy_env.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>

#include "base/env.hpp"
#include "base/text.hpp"

namespace varneth::http {

namespace {

// Brackets only at the two ends go: "[::1]" is compared as "::1".
std::string strip_brackets(std::string_view text) {
    while (!text.empty() && (text.front() == '[' || text.front() == ']')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == '[' || text.back() == ']')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host.ends_with(".localhost") || host == "0.0.0.0" || host == "::1") {
        return true;
    }
    if (!host.starts_with("127.")) {
        return false;
    }
    std::string_view rest = host.substr(4);
    while (true) {
        auto dot = rest.find('.');
        if (!all_digits(rest.substr(0, dot))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        rest = rest.substr(dot + 1);
    }
}

// One NO_PROXY entry in the form hosts are compared with, or nothing to skip it.
std::string normalise_no_proxy_entry(std::string_view entry) {
    while (entry.starts_with('*')) {
        entry.remove_prefix(1);
    }
    while (entry.starts_with('.')) {
        entry.remove_prefix(1);
    }
    auto colon = entry.rfind(':');
    if (colon != std::string_view::npos && entry.substr(colon + 1).find(']') == std::string_view::npos) {
        bool after_bracket = colon > 0 && entry[colon - 1] == ']';
        bool only_colon = entry.substr(0, colon).find(':') == std::string_view::npos;
        if (after_bracket || only_colon) {
            entry = entry.substr(0, colon);
        }
    }
    // "example.com :8080" leaves a blank before its port.
    return base::ascii_lower(strip_brackets(base::trim_white_space(entry)));
}

// Every byte but the unreserved ones of a URL as "%XX".
std::string percent_encoded(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// A variable that is set, valid UTF-8 and not blank, trimmed.
std::optional<std::string> usable_variable(char const* name) {
    auto value = base::env_raw(name);
    if (!value || !base::is_valid_utf8(*value)) {
        return std::nullopt;
    }
    std::string_view trimmed = base::trim_white_space(*value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::atomic<bool> s_refusal_reported{false};

}  // namespace

std::optional<std::string> url_scheme(std::string_view url) {
    auto separator = url.find("://");
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(url.substr(0, separator));
}

std::string host_of_url(std::string_view url) {
    auto separator = url.find("://");
    std::string_view rest = separator == std::string_view::npos ? url : url.substr(separator + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    auto at = rest.rfind('@');
    if (at != std::string_view::npos) {
        rest = rest.substr(at + 1);
    }
    auto colon = rest.rfind(':');
    if (colon != std::string_view::npos && rest.substr(colon + 1).find(']') == std::string_view::npos) {
        rest = rest.substr(0, colon);
    }
    return std::string(rest);
}

bool no_proxy_matches(std::string_view url) {
    std::string host = base::ascii_lower(strip_brackets(base::trim_white_space(host_of_url(url))));
    if (is_loopback_host(host)) {
        return true;
    }
    auto list = base::env_raw("NO_PROXY");
    if (!list) {
        list = base::env_raw("no_proxy");
    }
    if (!list) {
        return false;
    }
    std::string_view rest = *list;
    while (true) {
        auto comma = rest.find(',');
        std::string_view entry = base::trim_white_space(rest.substr(0, comma));
        if (entry == "*") {
            return true;
        }
        if (!entry.empty()) {
            std::string wanted = normalise_no_proxy_entry(entry);
            if (!wanted.empty() &&
                (host == wanted || (host.size() > wanted.size() && host.ends_with(wanted) &&
                                    host[host.size() - wanted.size() - 1] == '.'))) {
                return true;
            }
        }
        if (comma == std::string_view::npos) {
            return false;
        }
        rest = rest.substr(comma + 1);
    }
}

std::optional<std::string> proxy_env_value(std::string_view scheme) {
    bool http = base::ascii_lower(scheme) == "http";
    std::array<char const*, 4> names = http ? std::array<char const*, 4>{"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}
                                            : std::array<char const*, 4>{"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};
    for (char const* name : names) {
        if (auto value = usable_variable(name)) {
            return value;
        }
    }
    return std::nullopt;
}

Result<std::string> check_proxy_address(std::string_view text) {
    std::string_view rest = text;
    std::string_view scheme = "http";
    auto separator = text.find("://");
    if (separator != std::string_view::npos) {
        scheme = text.substr(0, separator);
        if (scheme != "http" && scheme != "socks" && scheme != "socks4" && scheme != "socks4a" &&
            scheme != "socks5") {
            return fail("unknown proxy scheme {}", scheme);
        }
        rest = text.substr(separator + 3);
    }
    while (rest.ends_with('/')) {
        rest.remove_suffix(1);
    }
    if (rest.find_first_of("/?#") != std::string_view::npos) {
        return fail("a proxy address has no path");
    }
    std::string_view user;
    std::string client_user;
    auto at = rest.rfind('@');
    if (at != std::string_view::npos) {
        user = rest.substr(0, at + 1);
        auto colon = user.find(':');
        if (colon == std::string_view::npos) {
            return fail("a user part is user:password");
        }
        // The client decodes what it is given, and a password may hold "@" or ":".
        client_user = fmt::format("{}:{}@", percent_encoded(user.substr(0, colon)),
                                  percent_encoded(user.substr(colon + 1, user.size() - colon - 2)));
        rest = rest.substr(at + 1);
    }
    std::string_view host = rest;
    std::string_view host_text = rest;
    std::string_view port;
    bool has_port = false;
    if (rest.starts_with('[')) {
        auto close = rest.find(']');
        if (close == std::string_view::npos) {
            return fail("unclosed [ in the host");
        }
        host = rest.substr(1, close - 1);
        host_text = rest.substr(0, close + 1);
        std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                return fail("unexpected text after the host");
            }
            port = after.substr(1);
            has_port = true;
        }
    } else if (auto colon = rest.find(':'); colon != std::string_view::npos) {
        host = host_text = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        port = port.substr(0, port.find(':'));
        has_port = true;
    }
    if (host.empty()) {
        return fail("no host");
    }
    if (host.find_first_of(" \t\r\n") != std::string_view::npos) {
        return fail("white space in the host");
    }
    // The HTTP client reads "socks://" as SOCKS4; here it means SOCKS5.
    std::string_view client_scheme = scheme == "socks" ? "socks5" : scheme;
    std::string_view digits = port.starts_with('+') ? port.substr(1) : port;
    if (has_port && all_digits(digits)) {
        if (digits.size() > 5 || std::stoul(std::string(digits)) > 65535) {
            return fail("invalid port");
        }
        if (client_scheme == scheme && client_user == user && digits.size() == port.size() &&
            host_text.size() + 1 + port.size() == rest.size()) {
            return std::string(text);  // already in the client's form
        }
        return fmt::format("{}://{}{}:{}", client_scheme, client_user, host_text, digits);
    }
    // No port, or one that is no number: the scheme's own (the client's would be 1080).
    auto default_port = scheme == "http" ? "80" : "1080";
    return fmt::format("{}://{}{}:{}", client_scheme, client_user, host_text, default_port);
}

std::optional<std::string> configure_proxy(std::string_view text) {
    std::string value(text);
    if (value.starts_with("socks5h://")) {
        value = "socks5://" + value.substr(10);
    }
    auto accepted = check_proxy_address(value);
    if (!accepted) {
        if (!s_refusal_reported.exchange(true)) {
            fmt::print(stderr, "The proxy address {} can't be used ({}); downloads go without one.\n",
                       redact_proxy(text), accepted.error());
        }
        return std::nullopt;
    }
    return std::move(*accepted);
}

std::string redact_proxy(std::string_view text) {
    std::string prefix;
    std::string_view rest = text;
    auto separator = text.find("://");
    if (separator != std::string_view::npos) {
        prefix = std::string(text.substr(0, separator + 3));
        rest = text.substr(separator + 3);
    }
    auto at = rest.rfind('@');
    if (at == std::string_view::npos) {
        return std::string(text);
    }
    return prefix + "***@" + std::string(rest.substr(at + 1));
}

}  // namespace varneth::http
