/*
 * Turns a typed invite code into a short code, a full code or the reason it is refused. Text is
 * read one character at a time, white space and dashes drop out, and each other character becomes
 * a five-bit value. Eight values make a short code at once; other counts are packed into bytes,
 * where spare bits, length, check, version and entries are tested in that order, which decides the
 * refusal the player sees. Nothing is kept between calls.
 */
#include "friends/invite_code.hpp"

#include "base/digest.hpp"
#include "base/text.hpp"

namespace varneth::friends {

namespace {

constexpr std::string_view k_alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// One code point and its length; an invalid byte is its own "character".
std::pair<char32_t, std::size_t> next_code_point(std::string_view text, std::size_t at) {
    auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = byte < 0x80 ? 1 : byte >> 5 == 0x6 ? 2 : byte >> 4 == 0xE ? 3 : byte >> 3 == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text also counts as one invalid byte, so the reads
    // below stay inside `text`.
    if (length == 1 || at + length > text.size()) {
        return {byte < 0x80 ? byte : 0xFFFD, 1};
    }
    // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07
    // for four.
    char32_t value = byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    return {value, length};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::optional<int> symbol_value(char32_t c) {
    if (c >= 'a' && c <= 'z') {
        c = c - 'a' + 'A';
    }
    if (c == 'I' || c == 'L') {
        return 1;
    }
    if (c == 'O') {
        return 0;
    }
    // Must come before the cast to `char`, which would cut U+0130 down to 0x30 and accept it as
    // the digit 0.
    if (c > 0x7F) {
        return std::nullopt;
    }
    auto at = k_alphabet.find(static_cast<char>(c));
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return static_cast<int>(at);
}

ShortCode short_code(std::uint64_t forty_bits) {
    std::string symbols(8, '0');
    // Fills from the right, lowest five bits first: 33 is 1 * 32 + 1, so the last two symbols are
    // `11` and the rest `0`.
    for (int i = 7; i >= 0; --i) {
        symbols[static_cast<std::size_t>(i)] = k_alphabet[forty_bits & 31];
        forty_bits >>= 5;
    }
    return {symbols.substr(0, 4), symbols.substr(4)};
}

}  // namespace

std::string_view invite_error_text(InviteError error) {
    switch (error) {
        case InviteError::NotACode:
            return "That isn't an invite code: codes are letters and digits in groups.";
        case InviteError::Typo:
            return "The code has a typo: copy it again from your friend's message.";
        case InviteError::OtherVersion:
            break;
    }
    return "This invite comes from another version of Varneth. Update both games.";
}

std::string without_white_space(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        auto [c, length] = next_code_point(text, at);
        if (!is_white_space(c)) {
            // Copies the original bytes, so an invalid byte passes through unchanged instead of
            // becoming U+FFFD.
            out += text.substr(at, length);
        }
        at += length;
    }
    return out;
}

std::variant<InviteCode, InviteError> decode_invite(std::string_view text) {
    std::vector<int> symbols;
    for (std::size_t at = 0; at < text.size();) {
        auto [c, length] = next_code_point(text, at);
        at += length;
        if (is_white_space(c) || c == '-') {
            continue;
        }
        auto value = symbol_value(c);
        if (!value) {
            return InviteError::NotACode;
        }
        symbols.push_back(*value);
    }
    // A short code has no check: eight valid symbols, 8 * 5 = 40 bits, are accepted as they are.
    if (symbols.size() == 8) {
        std::uint64_t bits = 0;
        for (int value : symbols) {
            bits = (bits << 5) | static_cast<std::uint64_t>(value);
        }
        return InviteCode(short_code(bits));
    }
    std::vector<std::uint8_t> bytes;
    std::uint32_t buffer = 0;
    int held = 0;
    for (int value : symbols) {
        buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
        held += 5;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(buffer >> held));
            // Clears the bits already written out; otherwise the test for spare bits after the
            // loop would see them.
            buffer &= (1u << held) - 1;
        }
    }
    // Spare bits must be zero. 23 symbols hold 115 bits, which is 14 bytes and three bits over, so
    // a last symbol `1` leaves 001 and is a typo before the length is even looked at.
    if (buffer != 0) {
        return InviteError::Typo;
    }
    // The smallest full code has 1 version, 8 id, 2 tag, 2 port and 2 check bytes.
    if (bytes.size() < 15) {
        return InviteError::NotACode;
    }
    std::string body(bytes.begin(), bytes.end() - 2);
    auto digest = base::digest_hex(base::DigestKind::Sha256, body);
    auto check = base::hex_encode(std::span<std::uint8_t const>(bytes.data() + bytes.size() - 2, 2));
    if (digest.substr(0, 4) != check) {
        return InviteError::Typo;
    }
    // Tested after the check, so a version byte damaged in copying is reported as a typo.
    if (bytes[0] != 2) {
        return InviteError::OtherVersion;
    }
    FullCode code;
    std::copy(bytes.begin() + 1, bytes.begin() + 9, code.id.begin());
    std::copy(bytes.begin() + 9, bytes.begin() + 11, code.tag.begin());
    code.default_port = static_cast<std::uint16_t>(bytes[11] << 8 | bytes[12]);
    std::size_t at = 13;
    std::size_t const end = bytes.size() - 2;
    auto port_at = [&](std::size_t where) { return static_cast<std::uint16_t>(bytes[where] << 8 | bytes[where + 1]); };
    while (at < end) {
        std::uint8_t type = bytes[at++];
        // Types 4 and 5 hold a 4-byte address, 6 and 7 a 16-byte one; the odd types add their own
        // port, the even ones take the default.
        if (type == 4 || type == 5 || type == 6 || type == 7) {
            std::size_t ip_size = type <= 5 ? 4 : 16;
            bool own_port = type == 5 || type == 7;
            // Tests the whole entry before its bytes are read, and refuses a ninth address.
            if (at + ip_size + (own_port ? 2 : 0) > end || code.addresses.size() == 8) {
                return InviteError::OtherVersion;
            }
            InviteAddress address{{bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + ip_size)},
                                  own_port ? port_at(at + ip_size) : code.default_port};
            at += ip_size + (own_port ? 2 : 0);
            code.addresses.push_back(std::move(address));
        } else if (type == 16) {
            if (at >= end) {
                return InviteError::OtherVersion;
            }
            std::size_t length = bytes[at++];
            // The 5 stands for the short code's 40 bits, which follow the name.
            if (at + length + 5 > end) {
                return InviteError::OtherVersion;
            }
            std::string name(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
            if (!base::is_valid_utf8(name)) {
                return InviteError::OtherVersion;
            }
            at += length;
            std::uint64_t bits = 0;
            for (int i = 0; i < 5; ++i) {
                bits = (bits << 8) | bytes[at++];
            }
            code.name = std::pair{std::move(name), short_code(bits)};
        } else {
            // An unknown type gives no length to step over, so reading can't go on past it.
            return InviteError::OtherVersion;
        }
    }
    return InviteCode(std::move(code));
}

}  // namespace varneth::friends
