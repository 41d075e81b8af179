/*
 * Turns an instance's launch hooks into one line of translated phrases joined by commas, or
 * nothing when no hook is set. The phrases follow a fixed order: the command before the game, the
 * wrapper, the command after it, then the switches and the number of variables. Command texts are
 * trimmed first, so one made only of blanks counts as unset.
 */
#include "runs/launch/hooks_summary.hpp"

#include <vector>

#include "services/i18n/i18n.hpp"

namespace varneth::launch {

namespace {

// The code point at `at` and its length in bytes; an invalid byte counts as itself.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
    auto c = static_cast<unsigned char>(text[at]);
    std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // A sequence cut short by the end counts as one byte, which keeps the read below inside the
    // text.
    if (at + length > text.size()) {
        return {c, 1};
    }
    char32_t point = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        point = (point << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    return {point, length};
}

// Scans forward once: `begin` stays at the first code point that isn't white space, and `end`
// moves past each later one. For " a b " they end as 1 and 4, giving "a b". The result is a view
// into `text`, which must outlive it.
std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seen = false;
    for (std::size_t i = 0; i < text.size();) {
        auto [point, length] = code_point_at(text, i);
        if (!base::is_white_space(point)) {
            if (!seen) {
                begin = i;
                seen = true;
            }
            end = i + length;
        }
        i += length;
    }
    return seen ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace

std::optional<std::string> launch_hooks_summary(instances::Launch const& launch) {
    std::vector<std::string> parts;
    if (auto command = trimmed(launch.pre_launch); !command.empty()) {
        parts.push_back(i18n::tr_with("runs {command} first", {{"command", command}}));
    }
    if (auto wrapper = trimmed(launch.wrapper); !wrapper.empty()) {
        parts.push_back(i18n::tr_with("through {wrapper}", {{"wrapper", wrapper}}));
    }
    if (auto command = trimmed(launch.post_exit); !command.empty()) {
        parts.push_back(i18n::tr_with("runs {command} after", {{"command", command}}));
    }
    if (launch.gamemode) {
        parts.emplace_back(i18n::tr("with GameMode"));
    }
    if (launch.mangohud) {
        parts.emplace_back(i18n::tr("with MangoHud"));
    }
    if (launch.dedicated_gpu) {
        parts.emplace_back(i18n::tr("on the dedicated GPU"));
    }
    // One variable has its own phrase because the counted one is worded in the plural; zero adds
    // nothing.
    if (launch.env.size() == 1) {
        parts.emplace_back(i18n::tr("with 1 variable"));
    } else if (launch.env.size() > 1) {
        parts.push_back(i18n::tr_with("with {count} variables", {{"count", std::to_string(launch.env.size())}}));
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    std::string line;
    for (auto const& part : parts) {
        // The separator goes in front of each part but the first, so none trails at the end.
        line += line.empty() ? "" : ", ";
        line += part;
    }
    return line;
}

}  // namespace varneth::launch
