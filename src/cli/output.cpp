#include "cli/output.hpp"

#include <fmt/core.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/text.hpp"

namespace varneth::cli {

namespace {

// Whether line feeds, tabs and a carriage return before a line feed are let through:
// they are in a whole text the program wrote, never inside one value of a line.
enum class LineBreaks { Kept, Escaped };

// Of eight bytes read as one little-endian number, which may be one that terminal_text
// changes (a control, DEL, or the lead byte of a C1, bidirectional or line-breaking
// control, or of the byte order mark): the high
// bit of each such byte set. The bit tricks may also mark bytes above a marked one,
// never one below the first, so the lowest mark is always a byte to look at.
std::uint64_t marks_of_bytes_to_look_at(std::uint64_t bytes) {
    constexpr std::uint64_t k_ones = 0x0101010101010101u;
    constexpr std::uint64_t k_highs = 0x8080808080808080u;
    auto below = [&](std::uint64_t value, std::uint64_t bound) { return (value - k_ones * bound) & ~value & k_highs; };
    return below(bytes, 0x20) | below(bytes ^ (k_ones * 0x7F), 1) | below(bytes ^ (k_ones * 0xC2), 1) |
           below(bytes ^ (k_ones * 0xD8), 1) | below(bytes ^ (k_ones * 0xE2), 1) | below(bytes ^ (k_ones * 0xEF), 1);
}

// How many bytes the character at `i` takes when it is one the terminal must not be
// handed: a control, DEL, a C1 control (U+0080 to U+009F, which some terminals obey as
// ESC sequences), a bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069, which reorder what the terminal shows), the line and paragraph
// separators (U+2028, U+2029, which a reader of the text may break a line at) or the
// byte order mark (U+FEFF, invisible, and taken by some readers for a file's start);
// 0 for any other.
std::size_t length_of_control_at(std::string_view text, std::size_t i) {
    auto at = [&](std::size_t offset) {
        return i + offset < text.size() ? static_cast<unsigned char>(text[i + offset]) : 0u;
    };
    auto byte = at(0);
    if (byte < 0x20 || byte == 0x7F) return 1;
    if (byte == 0xC2) return at(1) >= 0x80 && at(1) <= 0x9F ? 2 : 0;
    if (byte == 0xD8) return at(1) == 0x9C ? 2 : 0;
    if (byte == 0xEF) return at(1) == 0xBB && at(2) == 0xBF ? 3 : 0;
    if (byte != 0xE2) return 0;
    if (at(1) == 0x80 && (at(2) == 0x8E || at(2) == 0x8F || (at(2) >= 0xA8 && at(2) <= 0xAE))) return 3;
    if (at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9) return 3;
    return 0;
}

// The code point of a control length_of_control_at found.
char32_t control_code_point(std::string_view control) {
    auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(control[i])); };
    switch (control.size()) {
        case 1: return byte(0);
        case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        default: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    }
}

// Where the first character terminal_text changes is, and how long it is; the text's
// size when there is none. A list of thousands goes out as megabytes: eight bytes at a
// time are passed over at once.
std::pair<std::size_t, std::size_t> first_shown_differently(std::string_view text, std::size_t from,
                                                            LineBreaks breaks) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (std::uint64_t bytes; i + 8 <= text.size()) {
            std::memcpy(&bytes, text.data() + i, 8);
            if constexpr (std::endian::native == std::endian::big) {
                bytes = __builtin_bswap64(bytes);
            }
            auto const marks = marks_of_bytes_to_look_at(bytes);
            if (marks == 0) {
                i += 7;
                continue;
            }
            i += static_cast<std::size_t>(std::countr_zero(marks)) / 8;
        }
        auto length = length_of_control_at(text, i);
        if (length == 0) continue;
        if (breaks == LineBreaks::Kept) {
            if (text[i] == '\n' || text[i] == '\t') continue;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        }
        return {i, length};
    }
    return {text.size(), 0};
}

std::string escaped(std::string_view text, LineBreaks breaks) {
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    for (auto [i, length] = first_shown_differently(text, 0, breaks); i < text.size();
         std::tie(i, length) = first_shown_differently(text, run, breaks)) {
        out.append(text.substr(run, i - run));
        auto code_point = control_code_point(text.substr(i, length));
        out += length == 1 ? fmt::format("\\x{:02x}", static_cast<unsigned>(code_point))
                           : fmt::format("\\u{{{:x}}}", static_cast<unsigned>(code_point));
        run = i + length;
    }
    out.append(text.substr(run));
    return out;
}

// The JSON writer escapes the controls below U+0020 inside strings and nothing else; a
// terminal shown the document must not be handed the others either, so they are written
// as the JSON escapes they are (outside strings a document holds only ASCII).
std::string with_every_control_escaped_as_json(std::string text) {
    if (first_shown_differently(text, 0, LineBreaks::Kept).first == text.size()) return text;
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t run = 0;
    for (auto [i, length] = first_shown_differently(text, 0, LineBreaks::Kept); i < text.size();
         std::tie(i, length) = first_shown_differently(text, run, LineBreaks::Kept)) {
        out.append(std::string_view(text).substr(run, i - run));
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(control_code_point(std::string_view(text).substr(i, length))));
        run = i + length;
    }
    out.append(std::string_view(text).substr(run));
    return out;
}

void write_text(std::FILE* out, std::string_view text) {
    // Most text has nothing to show differently: it goes out without a copy.
    if (first_shown_differently(text, 0, LineBreaks::Kept).first == text.size()) {
        std::fwrite(text.data(), 1, text.size(), out);
    } else {
        auto shown = terminal_text(text);
        std::fwrite(shown.data(), 1, shown.size(), out);
    }
    std::fflush(out);
}

}  // namespace

Result<void> print_json(nlohmann::ordered_json const& value) {
    print_json_text(TRY(base::try_to_pretty_json(value)));
    return {};
}

void print_json_text(std::string text) {
    text = with_every_control_escaped_as_json(std::move(text));
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string terminal_text(std::string_view text) {
    return escaped(text, LineBreaks::Kept);
}

std::string one_line_text(std::string_view value) {
    return escaped(value, LineBreaks::Escaped);
}

void print_text(std::string_view text) {
    write_text(stdout, text);
}

void stderr_line_sink(std::string const& line) {
    write_text(stderr, line + "\n");
}

void stdout_line_sink(std::string const& line) {
    write_text(stdout, line + "\n");
}

std::function<void(std::string const&)> stderr_line_sink_shortening(std::vector<std::string> words) {
    return [words = std::move(words)](std::string const& line) {
        stderr_line_sink(with_long_words_shortened(line, words));
    };
}

bool never_stop() {
    return false;
}

void print_error_line(std::string_view text) {
    write_text(stderr, fmt::format("error: {}\n", text));
}

std::string with_long_words_shortened(std::string sentence, std::span<std::string const> words) {
    auto replace = [&](std::string_view form, std::string const& by) {
        for (auto at = sentence.find(form); at != std::string::npos; at = sentence.find(form, at + by.size())) {
            sentence.replace(at, form.size(), by);
        }
    };
    // A word is also shown as one line: a typed line break must not start a line of the
    // error's own.
    auto shown = [](std::string_view word) { return one_line_text(base::shortened(word)); };
    for (auto const& word : words) {
        auto short_form = shown(word);
        if (short_form == word) continue;
        replace(word, short_form);
        auto trimmed = std::string(base::trim_white_space(word));
        if (trimmed.size() != word.size() && !trimmed.empty() && shown(trimmed) != trimmed) {
            replace(trimmed, shown(trimmed));
        }
        auto quoted = base::quoted_text(word);
        std::string_view escaped = std::string_view(quoted).substr(1, quoted.size() - 2);
        if (escaped != word) replace(escaped, base::shortened(escaped));
    }
    return sentence;
}

void print_warning_line(std::string_view text) {
    write_text(stderr, fmt::format("warning: {}\n", text));
}

void print_left_out_line(std::filesystem::path const& path) {
    print_warning_line(fmt::format("{} is not a file or a folder: left out.", one_line_text(path.string())));
}

int exit_status_of(RunResult const& result) {
    if (!result) {
        print_error_line(result.error());
        return 1;
    }
    return static_cast<int>(*result);
}

}  // namespace varneth::cli
