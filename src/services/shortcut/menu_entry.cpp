/*
 * Builds the launcher's menu files in memory, writes those whose bytes differ, and reads the
 * launcher entry back to judge whether it still starts something. One list of paths drives both
 * writing and removal, so the two cover the same files. The escapes applied when writing are
 * undone in reverse order when reading, and a change to one side needs the same change on the
 * other. The install, refresh and remove functions at the end find the user's data folder and hand
 * over to the functions that take a folder.
 */
#include "services/shortcut/menu_entry.hpp"
#include "base/env.hpp"

#include <errno.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "base/files.hpp"
#include "base/process.hpp"
#include "services/data_location/paths.hpp"
#include "services/shortcut/shortcut.hpp"

namespace varneth::shortcut {

namespace {

// The game version the launcher prepares; named in the launcher entry's comment.
constexpr std::string_view k_game_version = "26.3";

// Fixed text that spells out the game version itself, so it has to be changed along with
// k_game_version. The menu entry test expects it to be 205 bytes long.
constexpr std::string_view k_client_entry =
    "[Desktop Entry]\nType=Application\nName=Varneth\nComment=Minecraft: Java Edition 26.3, rewritten in Rust\n"
    "Exec=varneth-client\nIcon=varneth\nTerminal=false\nCategories=Game;\nStartupWMClass=varneth\nNoDisplay=true\n";

// The escapes of a string value: what a desktop undoes before anything else.
std::string string_escaped(std::string_view text) {
    // A space in first place is written as "\s" because readers trim the blanks around a value;
    // spaces further in are kept as they are.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case ' ': out += i == 0 ? "\\s" : " "; break;
            default: out += c;
        }
    }
    return out;
}

std::string string_unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        switch (next) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            // An unknown escape keeps its backslash, so "\$" passes through whole and the Exec
            // quoting can undo it afterwards.
            default: out += '\\'; out += next;
        }
    }
    return out;
}

// The first argument of an Exec value whose string escapes are undone: a quoted one
// with its backslash escapes undone, else the first word; "%%" reads as "%".
std::optional<std::string> first_exec_argument(std::string_view exec) {
    std::string argument;
    if (exec.starts_with('"')) {
        std::size_t i = 1;
        // A backslash makes the next character literal, so an escaped quote doesn't end the
        // argument.
        for (; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) {
                ++i;
            }
            argument += exec[i];
        }
        // The loop ran off the end without a closing quote, so there is no complete argument to
        // return.
        if (i == exec.size()) {
            return std::nullopt;
        }
    } else {
        auto end = exec.find_first_of(" \t");
        argument = std::string(exec.substr(0, end));
    }
    std::string out;
    // Runs after the quotes are gone and turns "100%%" into "100%"; a single percent sign, as in
    // "%u", is kept.
    for (std::size_t i = 0; i < argument.size(); ++i) {
        out += argument[i];
        if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') {
            ++i;
        }
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    // Includes the carriage return, so entries with Windows line ends read the same. The line feed
    // is left out because the caller has already split the text there.
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

fs::path launcher_entry_path(fs::path const& data_folder) {
    return data_folder / "applications" / "varneth-launcher.desktop";
}

fs::path icon_path(fs::path const& data_folder, std::string_view label) {
    auto name = label == "scalable" ? "varneth.svg" : "varneth.png";
    return data_folder / "icons" / "hicolor" / std::string(label) / "apps" / name;
}

// The order matters: launcher_menu_files pairs these paths with their contents by index, with the
// two entries first and then the icons in the order of k_menu_icon_sizes.
std::vector<fs::path> plan_paths(fs::path const& data_folder) {
    std::vector<fs::path> paths = {launcher_entry_path(data_folder), data_folder / "applications" / "varneth.desktop"};
    for (auto label : k_menu_icon_sizes) {
        paths.push_back(icon_path(data_folder, label));
    }
    return paths;
}

}  // namespace

Result<std::vector<MenuFile>> launcher_menu_files(fs::path const& data_folder, fs::path const& program) {
    auto text = program.string();
    // A line break survives the escapes; any other control character would reach a
    // desktop that reads it its own way.
    auto is_refused = [](unsigned char c) { return (c < 0x20 && c != '\n') || c == 0x7F; };
    // The check takes unsigned chars, so the bytes of non-ASCII letters, from 0x80 up, don't count
    // as negative and aren't refused.
    if (std::any_of(text.begin(), text.end(), is_refused)) {
        std::string shown = text;
        // Line breaks are allowed in a path but replaced here as well, to keep the message on one
        // line.
        std::replace_if(shown.begin(), shown.end(), [&](char c) { return is_refused(c) || c == '\n'; }, '?');
        return fail("The program path {} holds a control character.", shown);
    }
    // Exec is a command line and needs quoting on top of the string escapes, while TryExec is a
    // plain string value and gets the escapes alone.
    auto launcher = fmt::format(
        "[Desktop Entry]\nType=Application\nName=Varneth\nGenericName=Game launcher\n"
        "Comment=Install, prepare and play Varneth, Minecraft: Java Edition {} rewritten in Rust\n"
        "Exec={}\nTryExec={}\nIcon=varneth\nTerminal=false\nCategories=Game;\nStartupWMClass=varneth-launcher\n",
        k_game_version, desktop_exec_quote(text), string_escaped(text));
    auto paths = plan_paths(data_folder);
    std::vector<MenuFile> files = {{paths[0], launcher}, {paths[1], std::string(k_client_entry)}};
    // The icons start at index 2, after the two desktop entries.
    for (std::size_t i = 0; i < k_menu_icon_sizes.size(); ++i) {
        files.push_back({paths[i + 2], std::string(detail::menu_icon(k_menu_icon_sizes[i]))});
    }
    return files;
}

std::optional<std::string> menu_entry_program(std::string_view entry_text) {
    bool in_entry = false;
    std::optional<std::string> try_exec;
    std::optional<std::string> exec;
    while (!entry_text.empty()) {
        auto end = entry_text.find('\n');
        auto line = trimmed(entry_text.substr(0, end));
        // The last line needs its own case: npos + 1 wraps to 0, so the same text would be taken
        // again and the loop would not end.
        entry_text = end == std::string_view::npos ? std::string_view() : entry_text.substr(end + 1);
        if (line.starts_with('[')) {
            // Keys count only inside the main group, so an Exec in a later group, such as a
            // desktop action, is not mistaken for the launcher's.
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        auto equals = line.find('=');
        if (!in_entry || equals == std::string_view::npos) {
            continue;
        }
        // Splits at the first equals sign, so a path that contains one stays whole.
        auto key = trimmed(line.substr(0, equals));
        auto value = trimmed(line.substr(equals + 1));
        // The first occurrence of a key wins. Trimming comes before unescaping, which lets a
        // leading space written as "\s" survive.
        if (key == "TryExec" && !try_exec) {
            try_exec = string_unescaped(value);
        } else if (key == "Exec" && !exec) {
            exec = string_unescaped(value);
        }
    }
    if (try_exec && !try_exec->empty()) {
        return try_exec;
    }
    if (!exec) {
        return std::nullopt;
    }
    return first_exec_argument(*exec);
}

bool menu_entry_is_stale(fs::path const& data_folder, std::optional<std::string> const& path_value) {
    auto text = base::read_file_if_exists(launcher_entry_path(data_folder), base::k_record_file_limit);
    // A failed read is not the same as a missing file: it reports not stale, so a refresh leaves
    // an entry it can't read alone.
    if (!text) {
        return false;
    }
    if (!*text) {
        return true;
    }
    auto program = menu_entry_program(**text);
    if (!program) {
        return true;
    }
    // A name with a slash is looked up directly and not on the path list. The call follows links,
    // so a link whose target is gone counts as a missing program.
    if (program->find('/') != std::string::npos) {
        struct stat info;
        return ::stat(program->c_str(), &info) != 0;
    }
    if (!path_value) {
        return true;
    }
    std::string_view rest = *path_value;
    // Takes one folder per turn: "/usr/bin::/opt/bin" gives the first folder, an empty part that
    // is skipped, then the last folder. The end of the list is tested after the lookup, so the
    // last folder is searched too.
    while (true) {
        auto colon = rest.find(':');
        auto folder = rest.substr(0, colon);
        struct stat info;
        if (!folder.empty() && ::stat((fs::path(folder) / *program).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            return false;
        }
        if (colon == std::string_view::npos) {
            return true;
        }
        rest = rest.substr(colon + 1);
    }
}

Result<bool> write_menu_files(fs::path const& data_folder, fs::path const& program) {
    // Comes before any file is touched, so a refused program path leaves the menu as it was.
    auto files = TRY(launcher_menu_files(data_folder, program));
    bool changed = false;
    for (auto const& file : files) {
        auto existing = base::read_file_if_exists(file.path, base::k_record_file_limit);
        // A file that is missing, can't be read or differs is written anew; an equal one is
        // skipped, which makes repeated calls cheap.
        if (existing && *existing && **existing == file.bytes) {
            continue;
        }
        TRY(base::create_folders(file.path.parent_path()));
        auto sibling = file.path;
        // The temporary file lies in the same folder, so the rename stays on one file system. For
        // the launcher entry the name becomes "varneth-launcher.varneth-tmp".
        sibling.replace_extension("varneth-tmp");
        // A sibling left by an interrupted write would block the exclusive create.
        ::unlink(sibling.c_str());
        // A failure ends the call but keeps the files already replaced; the next call finds them
        // equal and carries on with the rest.
        TRY(base::write_file_atomic(file.path, file.bytes, {.temp_name = sibling.filename().string()}));
        changed = true;
    }
    return changed;
}

Result<void> remove_menu_files(fs::path const& data_folder) {
    for (auto const& path : plan_paths(data_folder)) {
        // A file that is already gone counts as removed, so the call can be repeated. Any other
        // error stops the loop with the later files still in place.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return fail(base::path_error(path, errno));
        }
    }
    return {};
}

Result<bool> install_menu_entry(fs::path const& executable) {
    auto data_folder = data_location::xdg_data_home();
    if (!data_folder) {
        return fail("No home folder to put the menu entry in.");
    }
    return write_menu_files(*data_folder, shortcut_exec(executable));
}

Result<bool> refresh_menu_entry(fs::path const& executable) {
    auto data_folder = data_location::xdg_data_home();
    if (!data_folder) {
        return fail("No home folder to put the menu entry in.");
    }
    // Looks at the launcher entry alone, so a lost icon isn't noticed here; install_menu_entry
    // compares every file.
    if (!menu_entry_is_stale(*data_folder, base::env_raw("PATH"))) {
        return false;
    }
    return write_menu_files(*data_folder, shortcut_exec(executable));
}

Result<void> remove_menu_entry() {
    auto data_folder = data_location::xdg_data_home();
    if (!data_folder) {
        return fail("No home folder.");
    }
    return remove_menu_files(*data_folder);
}

}  // namespace varneth::shortcut
