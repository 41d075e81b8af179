#include "game_files/extras.hpp"

#include <algorithm>

#include "base/file_lock.hpp"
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
    return replace_extras_keys(text, {"noAi"}, no_ai ? "noAi:true\n" : "noAi:false\n");
}

bool read_extras(std::filesystem::path const& folder) {
    auto text = base::read_whole_file(folder / k_extras_file_name, base::k_record_file_limit);
    if (!text || !base::is_valid_utf8(*text)) {
        return false;
    }
    return parse_no_ai(*text);
}

void for_each_extras_entry(std::string_view text,
                           std::function<void(std::string_view key, std::string_view value)> const& visit) {
    for_each_line(text, [&](std::string_view line) {
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            visit(base::trim_white_space(line.substr(0, colon)), base::trim_white_space(line.substr(colon + 1)));
        }
        return false;
    });
}

std::string replace_extras_keys(std::string_view text, std::initializer_list<std::string_view> dropped,
                                std::string_view appended, UnkeyedLines unkeyed) {
    std::string out;
    for_each_line(text, [&](std::string_view line) {
        std::size_t colon = line.find(':');
        bool drop = unkeyed == UnkeyedLines::Dropped;
        if (colon != std::string_view::npos) {
            std::string_view key = base::trim_white_space(line.substr(0, colon));
            drop = std::find(dropped.begin(), dropped.end(), key) != dropped.end();
        }
        if (!drop) {
            out.append(line);
            out.push_back('\n');
        }
        return false;
    });
    out.append(appended);
    return out;
}

Result<void> update_extras(std::filesystem::path const& folder,
                           std::function<std::optional<std::string>(std::optional<std::string_view> old)> const& compose) {
    auto path = folder / k_extras_file_name;
    // Nothing to change in a folder without the file: neither the folder nor the lock
    // file beside it is made.
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)) && !compose(std::nullopt)) {
        return {};
    }
    TRY(base::create_folders(folder));
    auto lock = TRY(base::FileLock::open(folder / "varneth-extras.txt.lock"));
    if (auto locked = lock.lock(base::LockMode::Exclusive); !locked) {
        return fail("{}: {}", path.string(), locked.error().text);
    }
    auto existing = TRY(base::read_file_if_exists(path, base::k_record_file_limit));
    if (existing && !base::is_valid_utf8(*existing)) {
        return fail("{}: stream did not contain valid UTF-8", path.string());
    }
    auto text = compose(existing ? std::optional<std::string_view>(*existing) : std::nullopt);
    if (!text) {
        return {};
    }
    // Other writers' lines live in this file too: replace it whole rather than
    // rewriting it in place, so a crash mid-write cannot cut them off.
    return base::write_file_atomic(path, *text);
}

Result<void> write_extras(std::filesystem::path const& folder, bool no_ai) {
    return update_extras(folder, [&](std::optional<std::string_view> old) -> std::optional<std::string> {
        if (!old && !no_ai) {
            return std::nullopt;
        }
        return build_extras_text(old.value_or(""), no_ai);
    });
}

}  // namespace varneth::core
