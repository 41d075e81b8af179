/*
 * Guards a data move against running programs, names the game files its copy can skip, and carries
 * recorded paths over to the new roots. The guard asks for background units first and reads the
 * process list only when there are none; a check that cannot be carried out refuses the move. For
 * the records, each JSON file is read, parsed, changed in place by its own small rewriting
 * function and written back atomically. Those functions share one path translation, which picks
 * the most specific old root. Nothing is kept between calls, so the entry points do not depend on
 * each other's state.
 */
#include "runs/relocation/services.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "services/data_location/path_rules.hpp"
#include "servers/hosted_servers/background_units.hpp"
#include "game/instances/removal.hpp"

namespace varneth::relocation {

namespace {

// `lstat` does not follow links, so a symbolic link to a folder gives false, as does a path that
// is missing or cannot be examined.
bool is_real_folder(fs::path const& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// True when `args` holds `root` as a whole path or as the start of a path below it,
// standing alone or after "=", ":" or a quote (`-Dx=/root/a`, `-cp /a:/root/b.jar`).
bool names_path_inside(std::string_view args, std::string const& root) {
    if (root.empty()) return false;
    // The search resumes one character after a rejected hit, so an earlier lookalike cannot hide a
    // real match: with root `/a`, the text `/ab /a/x` fails at 0 because of the `b` and succeeds
    // at 4.
    for (std::size_t at = args.find(root); at != std::string_view::npos; at = args.find(root, at + 1)) {
        char before = at == 0 ? ' ' : args[at - 1];
        std::size_t end = at + root.size();
        char after = end == args.size() ? ' ' : args[end];
        bool starts = before == ' ' || before == '\t' || before == '=' || before == ':' || before == '"' ||
                      before == '\'';
        // The character after the root must end a component: root `/d/l` is found in `/d/l/x` but
        // not in `/d/lother`.
        bool ends = after == '/' || after == ' ' || after == '\t' || after == ':' || after == '"' || after == '\'';
        if (starts && ends) return true;
    }
    return false;
}

// The old root with the most components that the value starts with, replaced by its
// target; equal counts keep the order launcher, game, build.
std::string relocated_value(std::string const& value, Roots const& old_roots, Roots const& target) {
    std::array<std::pair<fs::path const*, fs::path const*>, 3> pairs{{{&old_roots.launcher, &target.launcher},
                                                                      {&old_roots.game, &target.game},
                                                                      {&old_roots.build, &target.build}}};
    auto components = [](fs::path const& path) { return std::distance(path.begin(), path.end()); };
    // Nested roots need the deepest one tried first. With launcher `/d/l` (3 components, counting
    // the leading slash) and build `/d/l/build` (4), the value `/d/l/build/x` must follow the
    // build target; matching the launcher first would send it below the launcher's target instead.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [&](auto const& a, auto const& b) { return components(*a.first) > components(*b.first); });
    fs::path const path(value);
    for (auto const& [from, to] : pairs) {
        if (!data_location::path_starts_with(path, *from)) continue;
        fs::path moved = *to;
        auto rest = path.begin();
        std::advance(rest, components(*from));
        // Appends what lies below the old root one component at a time; a value equal to the root
        // appends nothing and becomes the target itself.
        for (; rest != path.end(); ++rest) moved /= *rest;
        return moved.string();
    }
    return value;
}

// A member that is absent or not a string, such as null, is left as it is. The value is replaced
// in place, which keeps the member's position in the ordered object.
void relocate_member(nlohmann::ordered_json& object, std::string const& key, Roots const& old_roots,
                     Roots const& target) {
    if (!object.is_object()) return;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return;
    *found = relocated_value(found->get<std::string>(), old_roots, target);
}

Result<void> rewrite_record(fs::path const& path, Roots const& old_roots, Roots const& target,
                            void (*rewrite)(nlohmann::ordered_json&, Roots const&, Roots const&)) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // A record that does not exist has no paths to change, so this counts as success and no
        // file is created.
        if (errno == ENOENT) return {};
        return fail(base::path_error(path, errno));
    }
    // `lstat` reported on the path itself, so a link is caught here, before the read below would
    // follow it to a file elsewhere.
    if (S_ISLNK(info.st_mode)) {
        return fail("Symbolic links and reparse points cannot be relocated: {}", path.string());
    }
    auto text = TRY(base::read_whole_file(path, base::k_record_file_limit));
    auto document = base::parse_json(text);
    if (!document) return fail("{}: {}", path.string(), document.error());
    rewrite(*document, old_roots, target);
    auto bytes = base::try_to_pretty_json(*document);
    if (!bytes) return fail("{}: {}", path.string(), bytes.error());
    // The new file takes the old one's permission bits; the mask drops the file type that
    // `st_mode` also holds.
    return base::write_file_atomic(path, *bytes, {.mode = static_cast<mode_t>(info.st_mode & 07777)});
}

void rewrite_servers(nlohmann::ordered_json& document, Roots const& old_roots, Roots const& target) {
    if (!document.is_array()) return;
    for (auto& entry : document) relocate_member(entry, "dir", old_roots, target);
}

void rewrite_settings(nlohmann::ordered_json& document, Roots const& old_roots, Roots const& target) {
    for (auto const* key : {"minecraft_dir", "server_dir", "background"}) {
        relocate_member(document, key, old_roots, target);
    }
}

void rewrite_instances(nlohmann::ordered_json& document, Roots const& old_roots, Roots const& target) {
    if (!document.is_object()) return;
    auto instances = document.find("instances");
    if (instances == document.end() || !(instances->is_object() || instances->is_array())) return;
    // Iterating a JSON object yields its values, so the keyed form and the list form share this
    // loop.
    for (auto& instance : *instances) {
        if (!instance.is_object()) continue;
        auto java = instance.find("java");
        if (java != instance.end()) relocate_member(*java, "home", old_roots, target);
    }
}

// This process's command line as `ps` shows its arguments: the words joined by spaces.
std::string own_command_line() {
    // The kernel separates the arguments with NUL bytes. Trailing ones are dropped first so that
    // they do not turn into spaces at the end. If the file cannot be read the result is empty, and
    // the caller then exempts no process.
    auto text = base::read_whole_file("/proc/self/cmdline");
    if (!text) return {};
    std::string line = std::move(*text);
    while (!line.empty() && line.back() == '\0') line.pop_back();
    std::replace(line.begin(), line.end(), '\0', ' ');
    return line;
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> split_process_line(std::string_view line) {
    line = base::trim_white_space(line);
    auto words = base::split_white_space(line);
    if (words.size() < 2) return std::nullopt;
    std::string_view name = words.front();
    // This subtraction is valid only while `name` points into `line` itself. Since trimming left
    // at least two words, `gap` is the index of an existing separator byte.
    std::size_t gap = static_cast<std::size_t>(name.data() - line.data()) + name.size();
    auto lead = static_cast<unsigned char>(line[gap]);
    // The separator may be a multi-byte UTF-8 character, whose length follows from its lead byte.
    // In `nbsp`, U+00A0, `args` the gap is 4 and the lead byte 0xC2 gives width 2, so the rest
    // starts at byte 6; cutting one byte would leave half a character.
    std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::pair{name, line.substr(std::min(line.size(), gap + width))};
}

Result<void> check_nothing_running(Roots const& roots) {
    auto units = hosted_servers::list_background_units();
    if (!units) return fail("Couldn't check for background servers: {}", units.error());
    if (!units->empty()) {
        std::string names;
        for (auto const& unit : *units) names += (names.empty() ? "" : ", ") + unit;
        return fail("Turn off running in the background on the Servers page, or run `varneth-server --dir <server "
                    "folder> service uninstall` (add --system for a system service), before moving data: {}",
                    names);
    }
    auto listed = base::run_capture({.program = "ps", .args = {"-A", "-o", "comm=,args="}, .stdin_ = base::Stdio::Null});
    if (!listed) return fail("Could not check running games and builds: {}", listed.error());
    // A failed `ps` may have printed little or nothing, and an empty list would wrongly read as
    // nothing running.
    if (!listed->status.succeeded()) return fail("Could not check running games and builds; no files were moved.");
    // The move's own process names its target, which may lie inside a root: that is
    // for the destination rules to refuse, not a game that runs.
    std::string const own = own_command_line();
    std::string_view rest = listed->stdout_text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline is still examined: `end` is then `npos`, the line takes
        // all that remains, and the emptied `rest` ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        auto split = split_process_line(line);
        if (!split) continue;
        auto [name, args] = *split;
        if (!own.empty() && args == own) continue;
        for (auto const* root : {&roots.launcher, &roots.game, &roots.build}) {
            if (names_path_inside(args, root->string())) {
                return fail("Close games, servers and native builds before moving data ({} is running).", name);
            }
        }
    }
    return {};
}

// The copy compares skips with the paths it walks for equality, so `launcher` must be spelled as
// the copy's source is. Entries need not exist: one that matches nothing has no effect.
std::vector<fs::path> linked_game_copy_skips(fs::path const& launcher) {
    fs::path const linked = launcher / "linked-minecraft";
    std::vector<fs::path> skips;
    if (!is_real_folder(linked)) return skips;
    skips.push_back(linked / "libraries");
    skips.push_back(linked / "assets");
    fs::path const versions = linked / "versions";
    if (!is_real_folder(versions)) return skips;
    std::error_code error;
    fs::directory_iterator entries(versions, error);
    // A read error ends the loop with the skips found so far. That costs only extra copying, since
    // a jar not listed here is copied like other files.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        fs::path const version = entries->path();
        // The suffix is added to the name as text because version names contain dots: `1.20` must
        // give `1.20.jar`, while replacing the extension would give `1.jar`.
        if (is_real_folder(version)) skips.push_back(version / (version.filename().string() + ".jar"));
    }
    return skips;
}

// `staged` says where the records lie now, and `target` what their paths must say afterwards. The
// first failure stops the sequence, with the records before it already rewritten.
Result<void> relocate_record_paths(Roots const& staged, Roots const& old_roots, Roots const& target) {
    TRY(rewrite_record(staged.launcher / "servers.json", old_roots, target, rewrite_servers));
    TRY(rewrite_record(staged.launcher / "settings.json", old_roots, target, rewrite_settings));
    return rewrite_record(staged.launcher / "instances.json", old_roots, target, rewrite_instances);
}

}  // namespace varneth::relocation
