#include "game_files/extras.hpp"

#include "base/files.hpp"
#include "base/text.hpp"

namespace varneth::core {

namespace {

// Calls `visit(line)` for every line: LF ends a line, a CR before it is dropped, and
// a last line without LF still counts.
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (visit(line)) {
            return;
        }
        if (end == std::string_view::npos) {
            return;
        }
        text.remove_prefix(end + 1);
    }
}

// The key and value of a line, each trimmed of white space; no key without a colon.
bool is_no_ai_line(std::string_view line, std::string_view* value) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    if (base::trim_white_space(line.substr(0, colon)) != "noAi") {
        return false;
    }
    *value = base::trim_white_space(line.substr(colon + 1));
    return true;
}

}  // namespace

bool parse_no_ai(std::string_view text) {
    bool on = false;
    for_each_line(text, [&](std::string_view line) {
        std::string_view value;
        on = is_no_ai_line(line, &value) && value == "true";
        return on;
    });
    return on;
}

std::string build_extras_text(std::string_view text, bool no_ai) {
    std::string out;
    for_each_line(text, [&](std::string_view line) {
        std::string_view value;
        if (!is_no_ai_line(line, &value)) {
            out.append(line);
            out.push_back('\n');
        }
        return false;
    });
    out.append(no_ai ? "noAi:true\n" : "noAi:false\n");
    return out;
}

bool read_extras(std::filesystem::path const& folder) {
    auto text = base::read_whole_file(folder / k_extras_file_name, base::k_record_file_limit);
    if (!text || !base::is_valid_utf8(*text)) {
        return false;
    }
    return parse_no_ai(*text);
}

Result<void> write_extras(std::filesystem::path const& folder, bool no_ai) {
    auto path = folder / k_extras_file_name;
    auto existing = TRY(base::read_file_if_exists(path, base::k_record_file_limit));
    if (!existing) {
        if (!no_ai) {
            return {};
        }
        existing = std::string();
    } else if (!base::is_valid_utf8(*existing)) {
        return fail("{}: stream did not contain valid UTF-8", path.string());
    }
    TRY(base::create_folders(folder));
    // Other writers' lines live in this file too: replace it whole rather than
    // rewriting it in place, so a crash mid-write cannot cut them off.
    return base::write_file_atomic(path, build_extras_text(*existing, no_ai));
}

}  // namespace varneth::core
