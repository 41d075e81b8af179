/*
 * Replaces personal details in a text with marks such as "<user>" and "<ip>". A `Scrubber` carries
 * the private names and the login name; `scrub` applies them together with fixed patterns, one
 * pass after another over the whole text. `replace_matches` walks the text and asks a matcher at
 * each character whether a match starts there, and the matcher answers with a length and a mark.
 * The order of the passes matters, since each one sees the marks left by those before it.
 */
#include "system/scrub.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "base/env.hpp"
#include "base/text.hpp"
#include "base/unicode.hpp"

namespace varneth::system {

namespace {

using Matcher = std::function<std::optional<std::pair<std::size_t, std::string_view>>(std::string_view, std::size_t)>;

bool is_ascii_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Only ASCII counts, so the bytes of other letters end a word.
bool is_word_byte(char c) {
    return is_ascii_letter_or_digit(c) || c == '_';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A match may start only where the byte before cannot continue a name, a number or an
// address: a letter, a digit, "-", ".", ":", "@" or "_".
bool at_boundary(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    char before = text[at - 1];
    return !(is_ascii_letter_or_digit(before) || before == '-' || before == '.' || before == ':' || before == '@' ||
             before == '_');
}

bool word_byte_at(std::string_view text, std::size_t at) {
    return at < text.size() && is_word_byte(text[at]);
}

// Steps over UTF-8 continuation bytes (10xxxxxx), so a match is never tried from the middle of a
// character.
std::size_t next_character(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) ++at;
    return at;
}

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at = next_character(text, at)) ++count;
    return count;
}

// `copied` marks the end of what has been written out, and text between matches is appended in one
// piece. A matcher must return a length above 0, or `at` would stand still. Marks are not scanned
// again within the same pass.
std::string replace_matches(std::string_view text, Matcher const& matcher) {
    std::string out;
    std::size_t copied = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (auto match = matcher(text, at)) {
            out.append(text.substr(copied, at - copied));
            out.append(match->second);
            at += match->first;
            copied = at;
        } else {
            at = next_character(text, at);
        }
    }
    out.append(text.substr(copied));
    return out;
}

// Keeps the prefix and replaces the folder name after it: "/home/sam/x" becomes "/home/<user>/x".
// A space does not end the name, since user folders may contain one.
std::string scrub_home_folders(std::string_view text) {
    static constexpr std::array<std::string_view, 6> k_prefixes = {
        "/Users/", "\\\\Users\\\\", "\\Users\\", "/home/", "\\\\home\\\\", "\\home\\",
    };
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        // The forms with doubled backslashes serve text in which paths are escaped. Matching such
        // text with the single form would leave a backslash right after the prefix, where the name
        // is taken to end, and nothing would be replaced.
        auto prefix = std::find_if(k_prefixes.begin(), k_prefixes.end(),
                                   [&](std::string_view p) { return text.substr(at).starts_with(p); });
        if (prefix == k_prefixes.end()) {
            out.push_back(text[at++]);
            continue;
        }
        out.append(*prefix);
        at += prefix->size();
        auto end = text.find_first_of("\n\r\"'),/;\\]", at);
        if (end == std::string_view::npos) end = text.size();
        if (end > at) out.append("<user>");
        at = end;
    }
    return out;
}

// Takes the longest run of allowed characters before "@" and the longest after it.
std::optional<std::pair<std::size_t, std::string_view>> match_email(std::string_view text, std::size_t at) {
    if (!at_boundary(text, at)) return std::nullopt;
    std::size_t end = at;
    while (end < text.size() && (is_ascii_letter_or_digit(text[end]) || std::string_view("%+-._").find(text[end]) !=
                                                                             std::string_view::npos)) {
        ++end;
    }
    if (end == at || end >= text.size() || text[end] != '@') return std::nullopt;
    std::size_t domain_start = end + 1;
    std::size_t domain_end = domain_start;
    while (domain_end < text.size() && (is_ascii_letter_or_digit(text[domain_end]) || text[domain_end] == '-' ||
                                        text[domain_end] == '.')) {
        ++domain_end;
    }
    auto domain = text.substr(domain_start, domain_end - domain_start);
    auto dot = domain.rfind('.');
    // The domain needs a dot that is not its first character and at least two characters after the
    // last dot: "b.co" passes, "b.c" does not.
    if (domain.empty() || dot == std::string_view::npos || dot == 0 || domain.size() - dot - 1 < 2) return std::nullopt;
    return std::pair{domain_end - at, std::string_view("<email>")};
}

// Four dot-separated groups of one to three digits up to 255, not followed by a dot
// and a digit; the end of the last group.
std::optional<std::size_t> ipv4_core(std::string_view text, std::size_t at) {
    std::size_t position = at;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (position >= text.size() || text[position] != '.') return std::nullopt;
            ++position;
        }
        std::size_t start = position;
        unsigned value = 0;
        // Up to four digits are read so that a group that is too long shows in the length test
        // below, while `value` stays at 9999 or less.
        while (position < text.size() && is_digit(text[position]) && position - start < 4) {
            value = value * 10 + static_cast<unsigned>(text[position] - '0');
            ++position;
        }
        if (position == start || position - start > 3 || value > 255) return std::nullopt;
    }
    // "1.2.3.4.5" looks like a version number and is refused, while the full stop in "1.2.3.4." at
    // the end of a sentence does no harm.
    if (position + 1 < text.size() && text[position] == '.' && is_digit(text[position + 1])) return std::nullopt;
    return position;
}

std::optional<std::pair<std::size_t, std::string_view>> match_ipv4(std::string_view text, std::size_t at) {
    if (!at_boundary(text, at)) return std::nullopt;
    auto end = ipv4_core(text, at);
    if (!end) return std::nullopt;
    std::size_t position = *end;
    if (position < text.size() && text[position] == ':') {
        std::size_t digits = position + 1;
        while (digits < text.size() && is_digit(text[digits])) ++digits;
        std::size_t count = digits - position - 1;
        if (count >= 1 && count <= 5) position = digits;
    }
    if (word_byte_at(text, position)) return std::nullopt;
    return std::pair{position - at, std::string_view("<ip>")};
}

// Collects a run of hex digits and colons, cuts it into groups, and then decides by their number
// and shape whether it is an address or merely looks like one, as a clock time or a C++ name can.
std::optional<std::pair<std::size_t, std::string_view>> match_ipv6(std::string_view text, std::size_t at) {
    if (!at_boundary(text, at)) return std::nullopt;
    std::size_t run_end = at;
    while (run_end < text.size() && (is_hex(text[run_end]) || text[run_end] == ':')) ++run_end;
    // Trailing colons are given back to the text, so the one in "fe80::1: down" survives. Two or
    // more may be the "::" that ends an address such as "fe80::", so two are kept.
    std::size_t candidate_end = run_end;
    while (candidate_end > at && text[candidate_end - 1] == ':') --candidate_end;
    if (run_end - candidate_end >= 2) candidate_end += 2;
    auto candidate = text.substr(at, candidate_end - at);
    if (candidate.empty()) return std::nullopt;

    std::size_t match_end = candidate_end;
    std::string_view hex_part = candidate;
    bool tail = false;
    if (candidate_end < text.size() && text[candidate_end] == '.') {
        auto last_colon = candidate.rfind(':');
        if (last_colon != std::string_view::npos) {
            if (auto ipv4_end = ipv4_core(text, at + last_colon + 1)) {
                tail = true;
                match_end = *ipv4_end;
                hex_part = candidate.substr(0, last_colon + 1);
            }
        }
    }
    // The colon before the dotted part only separates, so it is dropped to avoid an extra empty
    // piece.
    auto split_part = tail ? hex_part.substr(0, hex_part.size() - 1) : hex_part;
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        auto colon = split_part.find(':', start);
        pieces.push_back(split_part.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    std::size_t non_empty = 0;
    for (auto piece : pieces) {
        if (piece.size() > 4) return std::nullopt;
        if (!piece.empty()) ++non_empty;
    }
    // A dotted tail holds 32 bits, the space of two groups.
    std::size_t total = non_empty + (tail ? 2 : 0);
    bool compressed = hex_part.find("::") != std::string_view::npos;
    // Without "::" exactly 8 groups are needed, which rules out "12:30:45" and six-part hardware
    // addresses. With it two are enough, so "fe80::1" passes and "::1" is left alone.
    if (total != 8 && (!compressed || total < 2)) return std::nullopt;
    bool single_colons = base::replace_all(hex_part, "::", "").find(':') != std::string::npos;
    // Names joined by "::" can consist of hex letters, as in "dead::beef". Where no single colon
    // speaks for an address, some group must hold a digit, and with just two groups the last one
    // must.
    if (!tail && !single_colons) {
        auto holds_digit = [](std::string_view piece) { return std::any_of(piece.begin(), piece.end(), is_digit); };
        if (std::none_of(pieces.begin(), pieces.end(), holds_digit)) return std::nullopt;
        if (total == 2) {
            auto last = std::find_if(pieces.rbegin(), pieces.rend(), [](std::string_view p) { return !p.empty(); });
            if (last == pieces.rend() || !holds_digit(*last)) return std::nullopt;
        }
    }
    if (word_byte_at(text, match_end)) return std::nullopt;
    return std::pair{match_end - at, std::string_view("<ip>")};
}

// Accepts 32 hex digits, either plain or with dashes after 8, 12, 16 and 20 of them, 36 characters
// in all. A longer hex run, such as a 40-digit hash, is refused at its start by `ends_word` and
// further in by `at_boundary`.
std::optional<std::pair<std::size_t, std::string_view>> match_uuid(std::string_view text, std::size_t at) {
    if (!at_boundary(text, at)) return std::nullopt;
    auto ends_word = [&](std::size_t end) { return end <= text.size() && !word_byte_at(text, end); };
    if (at + 36 <= text.size()) {
        bool dashed = true;
        for (std::size_t i = 0; i < 36 && dashed; ++i) {
            bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
            dashed = dash_place ? text[at + i] == '-' : is_hex(text[at + i]);
        }
        if (dashed && ends_word(at + 36)) return std::pair{std::size_t{36}, std::string_view("<uuid>")};
    }
    if (at + 32 <= text.size()) {
        bool plain = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                                 text.begin() + static_cast<std::ptrdiff_t>(at + 32), is_hex);
        if (plain && ends_word(at + 32)) return std::pair{std::size_t{32}, std::string_view("<uuid>")};
    }
    return std::nullopt;
}

// Where the word ends in the text when it stands at `at`, compared through lower case.
std::optional<std::size_t> word_end_at(std::string_view text, std::size_t at, std::string_view word) {
    // The two positions advance separately, because the upper and lower case of a letter can
    // differ in their number of UTF-8 bytes. Hence the end is returned instead of being worked out
    // from the word's length.
    std::size_t in_text = at;
    std::size_t in_word = 0;
    while (in_word < word.size()) {
        if (in_text >= text.size()) return std::nullopt;
        auto a = base::unicode::next_code_point(word, in_word);
        auto b = base::unicode::next_code_point(text, in_text);
        if (a != b && (a < 0 || b < 0 || base::unicode::to_lower(a) != base::unicode::to_lower(b))) return std::nullopt;
    }
    return in_text;
}

}  // namespace

// Keeps the names longest first, by bytes, so that a name is replaced before a shorter one inside
// it: with "Blue" ahead of "Blue Harbor" the text would keep " Harbor". Blank names and repeats
// are dropped.
void Scrubber::add_private_name(std::string name) {
    if (base::trim_white_space(name).empty()) return;
    if (std::find(m_private_names.begin(), m_private_names.end(), name) != m_private_names.end()) return;
    auto place = std::find_if(m_private_names.begin(), m_private_names.end(),
                              [&](std::string const& held) { return held.size() < name.size(); });
    m_private_names.insert(place, std::move(name));
}

// Takes the first of the three variables that holds valid UTF-8 with more than two characters. A
// shorter value is passed over and the next variable is tried, as so short a word would hit
// ordinary text too often.
Scrubber default_scrubber() {
    Scrubber scrubber;
    for (char const* variable : {"USER", "USERNAME", "LOGNAME"}) {
        auto value = base::env_value(variable);
        if (value && base::is_valid_utf8(*value) && character_count(base::trim_white_space(*value)) > 2) {
            scrubber.set_login_name(*value);
            break;
        }
    }
    return scrubber;
}

std::string replace_word_ignoring_case(std::string_view text, std::string_view word, std::string_view mark) {
    // An empty word would match without moving `at`, and the loop would not end.
    if (word.empty()) return std::string(text);
    std::string out;
    std::size_t copied = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = word_end_at(text, at, word);
        // Replaces whole words only, and leaves a word alone when it stands directly between "<"
        // and ">". Without that, the login name "user" would turn an existing "<user>" into
        // "<<user>>".
        bool replace = end && (at == 0 || !is_word_byte(text[at - 1])) && !word_byte_at(text, *end) &&
                       !(at > 0 && text[at - 1] == '<' && *end < text.size() && text[*end] == '>');
        if (replace) {
            out.append(text.substr(copied, at - copied));
            out.append(mark);
            at = *end;
            copied = at;
        } else {
            at = next_character(text, at);
        }
    }
    out.append(text.substr(copied));
    return out;
}

std::string scrub(Scrubber const& scrubber, std::string_view given) {
    std::string text(given);
    for (auto const& name : scrubber.private_names()) {
        // Names of three or more characters are replaced wherever they occur, even inside words,
        // but only in the same letter case. Shorter ones must stand as whole words in either case,
        // so "al" does not break up "also".
        if (character_count(base::trim_white_space(name)) >= 3) {
            text = base::replace_all(text, name, "<private>");
        } else {
            text = replace_word_ignoring_case(text, name, "<private>");
        }
    }
    text = scrub_home_folders(text);
    text = replace_matches(text, match_email);
    text = replace_matches(text, match_ipv4);
    text = replace_matches(text, match_ipv6);
    text = replace_matches(text, match_uuid);
    if (auto const& login = scrubber.login_name()) text = replace_word_ignoring_case(text, *login, "<user>");
    return text;
}

}  // namespace varneth::system
