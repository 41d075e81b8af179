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

}  // namespace

std::string game_log_text(std::string_view log, std::optional<std::filesystem::path> const& home,
                          std::span<std::string const> names) {
    std::string text(log);
    if (home) {
        auto path = base::utf8_lossy(home->string());
        if (path.size() >= 2) {
            auto forward = path;
            std::replace(forward.begin(), forward.end(), '\\', '/');
            auto backward = path;
            std::replace(backward.begin(), backward.end(), '/', '\\');
            for (auto const& form : {path, forward, backward}) {
                text = base::replace_all(text, form, "~");
            }
        }
    }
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
        if (text[i] == '\n' && ++seen == k_max_lines + 1) {
            text.remove_prefix(i + 1);
            break;
        }
    }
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
