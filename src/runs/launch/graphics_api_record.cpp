/*
 * Keeps a small record of a graphics API switch beside the game's own settings file, and decides
 * from both files whether the user still has to be asked. Reading goes from file text through
 * `parse_pieces` to a state, which counts only if formatting it gives back the same bytes. Both
 * answers read the old state, mark it decided and write it whole, so a recorded switch survives
 * the answer. No state is held in memory between calls; the two files are the only shared data.
 */
#include "runs/launch/graphics_api_record.hpp"

#include <charconv>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/text.hpp"
#include "runs/launch/api_fallback.hpp"

namespace varneth::launch {

namespace fs = std::filesystem;

namespace {

// A text file that must be regular and UTF-8: the game's file is the user's to edit.
Result<std::string> read_regular_text_file(fs::path const& path) {
    // Callers treat a failure differently: reading the record falls back to the default state,
    // while `restore_graphics_api` passes the error on.
    auto text = TRY(base::read_whole_file(path, 1 << 20));
    if (!base::is_valid_utf8(text)) return fail("{}: not UTF-8 text", path.string());
    return text;
}

// Covers C0, DEL (0x7F) and C1.
bool is_control(char32_t code) { return code <= 0x1F || (code >= 0x7F && code <= 0x9F); }

// The build text without C0 and C1 control characters (C1 ones are two bytes in UTF-8).
std::string without_controls(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (is_control(byte)) continue;
        // U+0085, for example, is stored as 0xC2 0x85; both bytes are skipped, one here and one by
        // the loop's own step.
        if (byte == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// An empty result means the line is malformed, which callers must keep apart from a valid false.
std::optional<bool> parse_decided(std::string_view line) {
    if (line == "decided:true") return true;
    if (line == "decided:false") return false;
    return std::nullopt;
}

std::optional<GraphicsApiState> parse_pieces(std::string_view text) {
    // The final newline is required, so a record cut off just before it is rejected.
    if (text.empty() || !text.ends_with('\n')) return std::nullopt;
    // Taking off the final newline first keeps the loop from adding an empty last piece; five
    // lines give exactly five pieces.
    text.remove_suffix(1);
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        auto feed = text.find('\n', start);
        pieces.push_back(text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start));
        if (feed == std::string_view::npos) break;
        start = feed + 1;
    }
    GraphicsApiState state;
    // The short form: an answer with no recorded switch.
    if (pieces.size() == 1) {
        auto decided = parse_decided(pieces[0]);
        if (!decided) return std::nullopt;
        state.decided = *decided;
        return state;
    }
    // The order of the lines is fixed and must match what `format_graphics_api_state` writes.
    if (pieces.size() != 5 || pieces[0] != "from:auto" || pieces[1] != "to:dx12" || !pieces[2].starts_with("when:") ||
        !pieces[3].starts_with("build:")) {
        return std::nullopt;
    }
    GraphicsApiSwitch recorded{"auto", "dx12", 0, std::string(pieces[3].substr(6))};
    auto digits = pieces[2].substr(5);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), recorded.when);
    // `from_chars` stops at the first character that isn't a digit, so "12x" is caught by the end
    // check, and a number above the 64-bit range by the error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    auto decided = parse_decided(pieces[4]);
    if (!decided) return std::nullopt;
    state.recorded = std::move(recorded);
    state.decided = *decided;
    return state;
}

}  // namespace

std::string graphics_api_setting(std::string_view text) {
    // With `<=` an empty text, or an empty last line, still gets its one harmless round.
    for (std::size_t start = 0; start <= text.size();) {
        auto feed = text.find('\n', start);
        auto line = text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
        auto colon = line.find(':');
        // The first matching line wins. The key is compared case-sensitively; only the value is
        // lower-cased.
        if (colon != std::string_view::npos && base::trim_white_space(line.substr(0, colon)) == "graphicsApi") {
            std::string value(base::trim_white_space(line.substr(colon + 1)));
            for (auto& c : value) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            return value;
        }
        if (feed == std::string_view::npos) break;
        start = feed + 1;
    }
    return "auto";
}

std::string format_graphics_api_state(GraphicsApiState const& state) {
    std::string out;
    if (state.recorded) {
        auto const& recorded = *state.recorded;
        out = fmt::format("from:{}\nto:{}\nwhen:{}\nbuild:{}\n", recorded.from, recorded.to, recorded.when,
                          without_controls(recorded.build));
    }
    return out + (state.decided ? "decided:true\n" : "decided:false\n");
}

// For "when:01" the number reads as 1 and formats as "when:1", so the texts differ and the default
// state is returned.
GraphicsApiState parse_graphics_api_state(std::string_view text) {
    auto state = parse_pieces(text);
    // Only the canonical form counts: a "+1", a "01" or a control character in the
    // build would format differently.
    if (!state || format_graphics_api_state(*state) != text) return {};
    return *state;
}

GraphicsApiState read_graphics_api_state(fs::path const& folder) {
    auto text = read_regular_text_file(folder / k_graphics_record_file);
    return text ? parse_graphics_api_state(*text) : GraphicsApiState{};
}

Result<void> write_graphics_api_state(fs::path const& folder, GraphicsApiState const& state) {
    return base::write_file_atomic(folder / k_graphics_record_file, format_graphics_api_state(state));
}

std::optional<GraphicsApiNotice> pending_graphics_api_notice(fs::path const& folder, std::string_view platform) {
    if (platform != "windows") return std::nullopt;
    auto state = read_graphics_api_state(folder);
    if (state.decided) return std::nullopt;
    auto text = read_regular_text_file(folder / k_graphics_settings_file);
    // An unreadable game file gives no notice, since there is no setting to ask about.
    if (!text || graphics_api_setting(*text) != "dx12") return std::nullopt;
    return GraphicsApiNotice{state.recorded};
}

Result<void> record_graphics_api_switch(fs::path const& folder, std::string_view from, std::string_view to,
                                        std::string_view build) {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives a negative count; clamping it to 0 keeps the unsigned cast
    // from turning it into a huge number.
    auto seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
    GraphicsApiSwitch recorded{std::string(from), std::string(to), static_cast<std::uint64_t>(seconds), std::string(build)};
    return write_graphics_api_state(folder, {std::move(recorded), false});
}

Result<void> keep_graphics_api(fs::path const& folder) {
    // A record that doesn't read comes back as the default, so the file then becomes just
    // "decided:true".
    auto state = read_graphics_api_state(folder);
    state.decided = true;
    return write_graphics_api_state(folder, state);
}

// The game file comes first, so a failure there leaves the question open. If only the record's
// write fails, the setting is already "auto"; calling again skips the rewrite, retries the record
// and returns false.
Result<bool> restore_graphics_api(fs::path const& folder) {
    auto file = folder / k_graphics_settings_file;
    auto text = TRY(read_regular_text_file(file));
    bool changed = false;
    if (graphics_api_setting(text) == "dx12") {
        TRY(base::write_file_atomic(file, rewrite_graphics_api(text, "auto")));
        changed = true;
    }
    auto state = read_graphics_api_state(folder);
    state.decided = true;
    TRY(write_graphics_api_state(folder, state));
    return changed;
}

}  // namespace varneth::launch
