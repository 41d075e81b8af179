// Friend invite codes, as a friend's game writes them: Crockford base-32 text, either a
// short code of 8 symbols or a full code carrying the friend's addresses under a
// version byte and a 16-bit check. The decoder only reads: no files, no network.
// Thread rule: pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varneth::friends {

struct ShortCode {
    std::string first;   // four symbols
    std::string second;  // four symbols
    bool operator==(ShortCode const&) const = default;
};

struct InviteAddress {
    std::vector<std::uint8_t> ip;  // 4 or 16 bytes, network order
    std::uint16_t port = 0;
    bool operator==(InviteAddress const&) const = default;
};

struct FullCode {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 2> tag{};
    std::uint16_t default_port = 0;
    std::vector<InviteAddress> addresses;
    std::optional<std::pair<std::string, ShortCode>> name;
};

using InviteCode = std::variant<ShortCode, FullCode>;

enum class InviteError { NotACode, Typo, OtherVersion };

// The refusal's sentence for the player.
std::string_view invite_error_text(InviteError error);

std::variant<InviteCode, InviteError> decode_invite(std::string_view text);

// The typed code as the game gets it: every Unicode white-space character removed,
// dashes and letter case kept.
std::string without_white_space(std::string_view text);

}  // namespace varneth::friends
