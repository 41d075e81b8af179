#include "content/native_mods/tool_output.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/native_rules.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::optional<std::string> string_member(nlohmann::json const& object, char const* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The folder that follows `marker` in a file path, when a separator ends it.
std::optional<std::string> folder_after(std::string_view file, std::string_view marker) {
    auto at = file.find(marker);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = file.substr(at + marker.size());
    while (!rest.empty() && is_separator(rest.front())) {
        rest.remove_prefix(1);
    }
    auto end = std::find_if(rest.begin(), rest.end(), is_separator);
    if (rest.empty() || end == rest.end()) {
        return std::nullopt;
    }
    return std::string(rest.begin(), end);
}

// The mixins tool's last word, an object with "code" and "message", as one line.
std::optional<std::string> error_record_summary(std::string_view tail) {
    auto brace = tail.find('{');
    if (brace == std::string_view::npos) {
        return std::nullopt;
    }
    auto record = nlohmann::json::parse(tail.substr(brace), nullptr, false);
    if (!record.is_object()) {
        return std::nullopt;
    }
    auto code = string_member(record, "code");
    auto message = string_member(record, "message");
    if (!code || !message) {
        return std::nullopt;
    }
    auto file = string_member(record, "file");
    auto mod = string_member(record, "mod_id");
    if (!mod && file) {
        mod = folder_after(*file, "mixins.incoming");
        if (!mod) {
            mod = folder_after(*file, "mods.incoming");
        }
    }
    auto injection = string_member(record, "injection_id");
    std::string owner;
    if (mod && injection) {
        owner = fmt::format("{} ({}): ", *mod, *injection);
    } else if (mod) {
        owner = fmt::format("{}: ", *mod);
    }
    std::string summary = fmt::format("{}{}: {}", owner, *code, *message);
    if (file) {
        summary += fmt::format(" ({})", *file);
    }
    return summary;
}

}  // namespace

std::string strip_terminal_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\x1b') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < text.size() && !is_ascii_letter(text[end])) {
                ++end;
            }
            i = end;
        }
    }
    return out;
}

std::optional<std::string> clean_tool_output(std::string_view line) {
    std::string stripped = strip_terminal_escapes(line);
    std::string joined;
    bool any = false;
    std::string_view rest = stripped;
    while (true) {
        auto cr = rest.find('\r');
        std::string_view piece = rest.substr(0, cr);
        if (is_build_output_line(piece)) {
            joined += any ? "\n" : "";
            joined += base::trim_white_space(piece);
            any = true;
        }
        if (cr == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(cr + 1);
    }
    if (!any) {
        return std::nullopt;
    }
    return joined;
}

std::string tool_failure_text(std::string_view step, std::string_view status, std::vector<std::string> const& errors,
                              std::vector<std::string> const& last_lines) {
    std::string tail;
    for (auto const& line : last_lines) {
        tail += tail.empty() ? "" : "\n";
        tail += line;
    }
    if (auto summary = error_record_summary(tail)) {
        tail = *summary;
    }
    std::string block;
    for (auto const& error : errors) {
        if (std::find(last_lines.begin(), last_lines.end(), error) == last_lines.end()) {
            block += block.empty() ? "" : "\n";
            block += error;
        }
    }
    std::string_view heading = "The end of its output";
    if (!block.empty()) {
        block += "\n…\n";
        heading = "Its first errors and the end of its output";
    }
    return fmt::format("{} failed ({}). {}, the whole of it in {}:\n{}{}", step, status, heading,
                       native_build_log_path().string(), block, tail);
}

std::string smart_app_control_text(std::string_view detail) {
    return std::string(i18n::tr(
               "Windows' Smart App Control is blocking the build (os error 4551). It only lets signed programs run, "
               "and a native build runs programs no one has signed: the ones it compiles on this computer and some "
               "of the compiler's own. To build native mods, turn it off in Windows Security > App & browser "
               "control > Smart App Control settings, then build again. On some Windows versions it can't be "
               "turned back on without reinstalling Windows. Content mods (.vmod) need no build and work with it "
               "on.")) +
           "\n\n" + std::string(detail);
}

std::string add_internals_hint(std::string text) {
    bool unresolved = text.find("E0432") != std::string::npos || text.find("E0433") != std::string::npos ||
                      text.find("E0603") != std::string::npos;
    if (text.find("internals") == std::string::npos || !unresolved) {
        return text;
    }
    return text + "\n" +
           std::string(i18n::tr("Game internals must be declared: run cargo varneth-mod internals sync in the mod's "
                                "folder, then build again."));
}

}  // namespace varneth::native_mods
