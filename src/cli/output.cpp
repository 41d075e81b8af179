#include "cli/output.hpp"

#include <fmt/core.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/text.hpp"

namespace varneth::cli {

Result<void> print_json(nlohmann::ordered_json const& value) {
    auto text = TRY(base::try_to_pretty_json(value));
    text += '\n';
    print_text(text);
    return {};
}

namespace {

// Of eight bytes read as one little-endian number, which may be one that terminal_text
// changes (a control, DEL or the lead byte of a C1 control): the high bit of each such
// byte set. The bit tricks may also mark bytes above a marked one, never one below the
// first, so the lowest mark is always a byte to look at.
std::uint64_t marks_of_bytes_to_look_at(std::uint64_t bytes) {
    constexpr std::uint64_t k_ones = 0x0101010101010101u;
    constexpr std::uint64_t k_highs = 0x8080808080808080u;
    auto below = [&](std::uint64_t value, std::uint64_t bound) { return (value - k_ones * bound) & ~value & k_highs; };
    return below(bytes, 0x20) | below(bytes ^ (k_ones * 0x7F), 1) | below(bytes ^ (k_ones * 0xC2), 1);
}

// Where the first byte terminal_text changes is: a control other than a line end or a
// tab, DEL, or the lead of a C1 control; the text's size when there is none. A list of
// thousands goes out as megabytes: eight bytes at a time are passed over at once.
std::size_t first_shown_differently(std::string_view text, std::size_t from) {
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
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != 0x7F && byte != 0xC2) continue;
        if (byte == '\n' || byte == '\t') continue;
        if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (byte == 0xC2 && !(i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                              static_cast<unsigned char>(text[i + 1]) <= 0x9F)) {
            continue;
        }
        return i;
    }
    return text.size();
}

}  // namespace

std::string terminal_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    for (auto i = first_shown_differently(text, 0); i < text.size(); i = first_shown_differently(text, run)) {
        out.append(text.substr(run, i - run));
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0xC2) {
            // U+0080 to U+009F: the C1 controls, which some terminals obey as ESC sequences.
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
            run = i + 2;
        } else {
            out += fmt::format("\\x{:02x}", byte);
            run = i + 1;
        }
    }
    out.append(text.substr(run));
    return out;
}

namespace {

void write_text(std::FILE* out, std::string_view text) {
    // Most text has nothing to show differently: it goes out without a copy.
    if (first_shown_differently(text, 0) == text.size()) {
        std::fwrite(text.data(), 1, text.size(), out);
    } else {
        auto shown = terminal_text(text);
        std::fwrite(shown.data(), 1, shown.size(), out);
    }
    std::fflush(out);
}

}  // namespace

void print_text(std::string_view text) {
    write_text(stdout, text);
}

void stderr_line_sink(std::string const& line) {
    write_text(stderr, line + "\n");
}

void stdout_line_sink(std::string const& line) {
    write_text(stdout, line + "\n");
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
    for (auto const& word : words) {
        auto short_form = base::shortened(word);
        if (short_form.size() >= word.size()) continue;
        replace(word, short_form);
        auto trimmed = base::trim_white_space(word);
        if (trimmed.size() != word.size() && base::shortened(trimmed).size() < trimmed.size()) {
            replace(trimmed, base::shortened(trimmed));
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

int exit_status_of(RunResult const& result) {
    if (!result) {
        print_error_line(result.error());
        return 1;
    }
    return static_cast<int>(*result);
}

}  // namespace varneth::cli
