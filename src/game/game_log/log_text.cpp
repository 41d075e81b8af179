/*
 * Prepares a game log for sharing by taking out session secrets, the home folder's path and player
 * names, and by cutting it to a size that can be pasted. `game_log_text` runs the removals in a
 * fixed order, each on the text the one before it left: secrets line by line, then the home path,
 * then the names. `paste_log_tail` is separate and copies nothing: it returns a view into the text
 * it was given, which must outlive it. Nothing is kept between calls.
 */
#include "game/game_log/log_text.hpp"

#include <algorithm>
#include <cstdint>

#include "base/text.hpp"
#include "base/unicode.hpp"

namespace varneth::game_log {

namespace {

constexpr std::string_view k_player = "<player>";

std::string lower(std::string_view text) {
    return base::unicode::lower(text, base::unicode::LowerRules::Root);
}

// Letters, digits and "_" join a name into a longer word.
bool is_word_code_point(std::int32_t c) {
    return c == '_' || base::unicode::is_alphanumeric(c);
}

bool word_before(std::string_view text, std::size_t at) {
    if (at == 0) {
        return false;
    }
    auto c = base::unicode::previous_code_point(text, at);
    // A negative code point counts as no word character, so a name beside one is still replaced.
    return c >= 0 && is_word_code_point(c);
}

bool word_after(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return false;
    }
    auto c = base::unicode::next_code_point(text, at);
    return c >= 0 && is_word_code_point(c);
}

std::string replace_name(std::string const& text, std::string const& name) {
    auto lower_name = lower(name);
    auto lower_text = lower(text);
    // Positions found in `lower_text` are used on `text`, so the two must have the same size;
    // lowering can change it ("İ" grows from 2 bytes to 3). An empty name must not reach the loop,
    // where it would match at the same place forever.
    if (lower_name.empty() || lower_text.size() != text.size()) {
        return base::replace_all(text, name, k_player);
    }
    std::string out;
    std::size_t copied = 0;
    std::size_t start = 0;
    while (true) {
        auto found = lower_text.find(lower_name, start);
        if (found == std::string::npos) {
            break;
        }
        auto end = found + lower_name.size();
        // A match inside a longer word is skipped but stays in the uncopied part. With the name
        // "Ann", "Hi ann, Anna" becomes "Hi <player>, Anna".
        if (!word_before(text, found) && !word_after(text, end)) {
            out.append(text, copied, found - copied);
            out.append(k_player);
            copied = end;
        }
        start = end;
    }
    out.append(text, copied);
    return out;
}

// This is the base64url alphabet without padding, so a dot ends a part.
bool token_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A signed token "eyJ…" of three dot-separated base64url parts starting at `at`: its
// length, or 0.
std::size_t jwt_length(std::string_view text, std::size_t at) {
    // A token character just before means the match lies inside a longer word and doesn't start a
    // token.
    if (text.substr(at, 3) != "eyJ" || (at > 0 && token_char(text[at - 1]))) return 0;
    std::size_t end = at;
    for (int part = 0; part < 3; ++part) {
        auto start = end;
        while (end < text.size() && token_char(text[end])) ++end;
        if (end == start) return 0;
        // The first two parts need a dot after them, the third does not: "eyJa.b.c" gives 8,
        // "eyJa.b" gives 0.
        if (part < 2) {
            if (end >= text.size() || text[end] != '.') return 0;
            ++end;
        }
    }
    return end - at;
}

// The game prints its session on start ("Session ID is token:…"), its command line
// may hold "--accessToken …", and a sign-in token is a JWT: none of them may leave the
// computer in a shared log.
std::string without_secrets(std::string_view log) {
    constexpr std::string_view k_hidden = "<hidden>";
    constexpr std::string_view k_flag = "--accessToken";
    std::string out;
    out.reserve(log.size());
    std::size_t line_start = 0;
    while (line_start < log.size()) {
        auto line_end = log.find('\n', line_start);
        auto next = line_end == std::string_view::npos ? log.size() : line_end + 1;
        auto line = log.substr(line_start, next - line_start);
        line_start = next;
        // The whole line goes, its feed included, whatever else it holds.
        if (line.find("Session ID is") != std::string_view::npos) continue;
        for (std::size_t i = 0; i < line.size();) {
            // Checked before the token test, so the flag's value is hidden whatever its form. The
            // separators stay: "--accessToken, abc, --x" becomes "--accessToken, <hidden>, --x".
            if (line.substr(i, k_flag.size()) == k_flag) {
                auto value = i + k_flag.size();
                while (value < line.size() && (line[value] == ' ' || line[value] == '=' || line[value] == ',')) ++value;
                auto value_end = value;
                while (value_end < line.size() && line[value_end] != ' ' && line[value_end] != ',' &&
                       line[value_end] != ']' && line[value_end] != '\n' && line[value_end] != '\r') {
                    ++value_end;
                }
                out.append(line.substr(i, value - i));
                if (value_end > value) out.append(k_hidden);
                i = value_end;
                continue;
            }
            if (auto length = jwt_length(line, i)) {
                out.append(k_hidden);
                i += length;
                continue;
            }
            out.push_back(line[i]);
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string game_log_text(std::string_view log, std::optional<std::filesystem::path> const& home,
                          std::span<std::string const> names) {
    std::string text = without_secrets(log);
    if (home) {
        auto path = base::utf8_lossy(home->string());
        // A home of one character, such as "/", would turn every slash in the log into "~".
        if (path.size() >= 2) {
            auto forward = path;
            std::replace(forward.begin(), forward.end(), '\\', '/');
            auto backward = path;
            std::replace(backward.begin(), backward.end(), '/', '\\');
            // A log may write the same folder with either separator, so the path is replaced as
            // given and in both uniform forms.
            for (auto const& form : {path, forward, backward}) {
                text = base::replace_all(text, form, "~");
            }
        }
    }
    // Names come after the home path: a folder named after the player would otherwise be changed
    // first and the path no longer found.
    for (auto const& name : names) {
        text = replace_name(text, name);
    }
    return text;
}

std::string_view paste_log_tail(std::string_view text) {
    constexpr std::size_t k_max_lines = 25'000;
    constexpr std::size_t k_max_bytes = 10 * 1024 * 1024;
    std::size_t seen = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
        // In a text that ends with a feed, that feed closes the last line, so the 25,001st from
        // the end is the one just before the last 25,000 lines.
        if (text[i] == '\n' && ++seen == k_max_lines + 1) {
            text.remove_prefix(i + 1);
            break;
        }
    }
    // Whole lines are dropped from the front until the rest fits, so the result never starts
    // inside a line. One line over the limit leaves an empty view.
    while (text.size() > k_max_bytes) {
        auto line_end = text.find('\n');
        if (line_end == std::string_view::npos) {
            return text.substr(text.size());
        }
        text.remove_prefix(line_end + 1);
    }
    return text;
}

}  // namespace varneth::game_log
