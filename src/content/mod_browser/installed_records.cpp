#include "content/mod_browser/installed_records.hpp"

#include <cerrno>
#include <cstdio>

#include <fmt/core.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <unistd.h>

#include "base/json_record.hpp"
#include "base/damaged_record.hpp"
#include "base/files.hpp"
#include "base/write_steps.hpp"
#include "base/record_fields.hpp"
#include "base/text.hpp"
#include "game/instances/removal.hpp"
#include "mod_package/files/install_lock.hpp"

namespace varneth::mod_browser {

namespace {

using Json = nlohmann::ordered_json;
using base::RecordReader;

constexpr std::array<std::string_view, 3> k_source_words = {"modrinth", "curse-forge", "varneth"};
constexpr std::array<std::string_view, 5> k_kind_words = {"resource-pack", "modpack", "mod", "shader", "data-pack"};
constexpr std::array<std::string_view, 5> k_content_folders = {"mods", "resourcepacks", "shaderpacks",
                                                               "varneth-mods", "varneth-native-mods"};

}  // namespace

bool is_content_folder(std::string_view file) {
    if (file.find('\\') != std::string_view::npos || file.find('\0') != std::string_view::npos) {
        return false;
    }
    // Plain names only: a root, an empty part, "." or ".." would let two texts name one
    // file, or the file lie outside its folder.
    std::size_t parts = 0;
    bool in_folder = false;
    for (std::string_view rest = file;;) {
        auto slash = rest.find('/');
        auto part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return false;
        if (parts++ == 0) {
            in_folder = std::find(k_content_folders.begin(), k_content_folders.end(), part) != k_content_folders.end();
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return in_folder && parts >= 2;
}

std::optional<Entry> find_installed(std::vector<Entry> const& entries, SourceId source, std::string_view project) {
    for (auto const& entry : entries) {
        if (entry.source == source && entry.project == project) return entry;
    }
    return std::nullopt;
}

bool installed_file_missing(std::filesystem::path const& home, Entry const& entry) {
    if (!is_content_folder(entry.file)) return false;
    struct stat info {};
    return ::lstat((home / entry.file).c_str(), &info) != 0 && errno == ENOENT;
}

bool installed_content_gone(std::filesystem::path const& home, Entry const& entry) {
    if (!installed_file_missing(home, entry)) return false;
    struct stat info {};
    auto twin = home / (entry.file + ".disabled");
    return ::lstat(twin.c_str(), &info) != 0 && errno == ENOENT;
}

std::optional<Entry> find_installed_entry(std::vector<Entry> const& entries, std::string_view text) {
    for (Entry const& entry : entries) {
        if (entry.project == text || entry.slug == text) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> disabled_path(std::filesystem::path const& game, Entry const& entry) {
    if (!is_content_folder(entry.file)) {
        return std::nullopt;
    }
    return game / (entry.file + ".disabled");
}

bool content_enabled(std::filesystem::path const& game, Entry const& entry) {
    if (entry.kind != EntryKind::Mod) {
        return true;
    }
    auto disabled = disabled_path(game, entry);
    if (!disabled) {
        return true;
    }
    struct stat info {};
    return !(::stat(disabled->c_str(), &info) == 0 && S_ISREG(info.st_mode));
}

Result<SourceId> read_source_id(Json const& value) {
    return static_cast<SourceId>(TRY(base::read_word(value, k_source_words)));
}

Result<EntryKind> read_kind(Json const& value) {
    return static_cast<EntryKind>(TRY(base::read_word(value, k_kind_words)));
}

Result<Entry> read_installed_entry(Json const& value) {
    auto reader = TRY(RecordReader::open(value,
                                         {"source", "project", "slug", "title", "kind", "version", "number", "file",
                                          "checksum", "page", "dependency", "verdict", "skipped", "namespaces"},
                                         {.positional = base::Positional::Allowed,
                                          .duplicates = base::DuplicateKeys::LastWins,
                                          .description = "struct Entry"}));
    Entry entry;
    entry.source = TRY(read_source_id(*TRY(base::required_raw(reader, "source"))));
    entry.project = TRY(reader.required<std::string>("project"));
    entry.slug = TRY(reader.required<std::string>("slug"));
    entry.title = TRY(reader.required<std::string>("title"));
    entry.kind = TRY(read_kind(*TRY(base::required_raw(reader, "kind"))));
    entry.version = TRY(reader.required<std::string>("version"));
    entry.number = TRY(reader.required<std::string>("number"));
    entry.file = TRY(reader.required<std::string>("file"));
    entry.checksum = TRY(reader.required<std::string>("checksum"));
    entry.page = TRY(reader.required<std::string>("page"));
    if (reader.raw("dependency")) {
        entry.dependency = TRY(reader.required<bool>("dependency"));
    }
    entry.verdict = TRY(reader.optional<std::string>("verdict"));
    entry.skipped = TRY(base::text_list_or_empty(reader, "skipped"));
    entry.namespaces = TRY(base::text_list_or_empty(reader, "namespaces"));
    return entry;
}

namespace {

// A list's entries as they read: those the launcher uses, those whose `file` lies
// outside the pack and mod folders, and those that don't read as entries at all (a
// required key missing, a value of the wrong kind). The last two are no content this
// list can manage: the readers leave them out (so nothing can touch the disk through
// them), but they stay in the file as they stood, so that a later write doesn't lose them.
struct ReadEntries {
    std::vector<Entry> usable;
    std::vector<Entry> kept;
    std::vector<Json> unread;
};

// The source word and project id an entry that didn't read still names, by key or by
// place, when it names both as texts.
std::optional<std::pair<std::string, std::string>> named_project(Json const& value) {
    Json const* source = nullptr;
    Json const* project = nullptr;
    if (value.is_object() && value.contains("source") && value.contains("project")) {
        source = &value["source"];
        project = &value["project"];
    } else if (value.is_array() && value.size() >= 2) {
        source = &value[0];
        project = &value[1];
    }
    if (!source || !source->is_string() || !project || !project->is_string()) return std::nullopt;
    return std::pair(source->get<std::string>(), project->get<std::string>());
}

Result<ReadEntries> read_entries(std::string_view text) {
    // A key twice in the list's own object fails it; within an entry the later value
    // of a key counts.
    auto document = TRY(base::parse_json(text));
    auto reader = TRY(RecordReader::open(document, {"entries"}, {.description = "struct Installed"}));
    auto const* entries = TRY(base::required_raw(reader, "entries"));
    if (!entries->is_array()) {
        return fail("\"entries\" is not a list");
    }
    ReadEntries read;
    for (auto const& value : *entries) {
        // One entry that doesn't read is left out alone: a hand edit gone wrong in one
        // entry doesn't make every install read as nothing.
        auto entry = read_installed_entry(value);
        if (!entry) {
            read.unread.push_back(value);
            continue;
        }
        if (!is_content_folder(entry->file)) {
            read.kept.push_back(std::move(*entry));
            continue;
        }
        read.usable.push_back(std::move(*entry));
    }
    return read;
}

}  // namespace

Result<std::vector<Entry>> parse_installed(std::string_view text) {
    auto read = TRY(read_entries(text));
    // Said once per process: the list is read again by every step of a command.
    static std::mutex s_told_mutex;
    static std::set<std::string> s_told;
    std::lock_guard told(s_told_mutex);
    for (auto const& entry : read.kept) {
        if (s_told.insert(entry.title + '\0' + entry.file).second) {
            std::fprintf(stderr, "mod-browser.json: left out %s, whose file %s isn't in a pack or mod folder\n",
                         entry.title.c_str(), entry.file.c_str());
        }
    }
    return std::move(read.usable);
}

std::vector<Entry> read_installed(std::filesystem::path const& home) {
    auto path = home / "mod-browser.json";
    // A list is a few KiB: one past the records' cap is damaged, and is not read into
    // memory to find that out.
    auto text = base::read_file_if_exists(path, base::k_record_file_limit, FailureText::ReasonOnly);
    if (!text) {
        base::tell_damaged_record(path, text.error());
        return {};
    }
    if (auto blank = base::blank_record_reason(path, *text)) {
        base::tell_damaged_record(path, *blank);
        return {};
    }
    if (!*text) {
        return {};
    }
    auto list = parse_installed(**text);
    if (!list) {
        // Read as nothing installed, as before; but the user hears that the file is why.
        base::tell_damaged_record(path, list.error());
        return {};
    }
    return std::move(*list);
}

std::string_view source_id_word(SourceId source) {
    return k_source_words[static_cast<std::size_t>(source)];
}

std::string_view kind_word(EntryKind kind) {
    return k_kind_words[static_cast<std::size_t>(kind)];
}

Json installed_entry_json(Entry const& entry) {
    Json object;
    object["source"] = source_id_word(entry.source);
    object["project"] = entry.project;
    object["slug"] = entry.slug;
    object["title"] = entry.title;
    object["kind"] = kind_word(entry.kind);
    object["version"] = entry.version;
    object["number"] = entry.number;
    object["file"] = entry.file;
    object["checksum"] = entry.checksum;
    object["page"] = entry.page;
    object["dependency"] = entry.dependency;
    if (entry.verdict) object["verdict"] = *entry.verdict;
    if (!entry.skipped.empty()) object["skipped"] = entry.skipped;
    if (!entry.namespaces.empty()) object["namespaces"] = entry.namespaces;
    return object;
}

namespace {

// The record is written into a home held against a delete of its instance: a deleted
// instance's folder is never made again by a write into it.
Result<instances::ContentHold> lock_home(std::filesystem::path const& home) {
    return instances::hold_instance_content(home);
}

std::atomic<std::uint64_t> s_write_counter{0};

bool past_record_cap(std::filesystem::path const& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<std::uint64_t>(info.st_size) > base::k_record_file_limit;
}

}  // namespace

Result<void> write_installed(std::filesystem::path const& home, std::vector<Entry> const& entries) {
    auto guard = TRY(lock_home(home));
    auto path = home / "mod-browser.json";
    // The entries being written were read from this file; one that did not read came in
    // as "Nothing installed", and writing over it would forget every install.
    std::vector<Entry> kept;
    std::vector<Json> unread;
    auto read_whole = base::read_file_if_exists(path, base::k_record_file_limit, FailureText::ReasonOnly);
    if (!read_whole && past_record_cap(path)) {
        // Told as damaged by every read, so set aside as a damaged list is.
        TRY(base::set_aside_damaged_record(path, read_whole.error()));
    } else if (!read_whole) {
        return fail("{}: {}", path.string(), read_whole.error());
    } else if (auto standing = std::move(*read_whole); auto blank = base::blank_record_reason(path, standing)) {
        TRY(base::set_aside_damaged_record(path, *blank));
    } else if (standing) {
        if (auto read = read_entries(*standing); !read) {
            TRY(base::set_aside_damaged_record(path, read.error()));
        } else {
            kept = std::move(read->kept);
            unread = std::move(read->unread);
        }
    }
    // The entries no caller saw go back first, as they stood (no reader sees where they
    // stand among the others); one whose project the writer now lists gives way to it,
    // as every writer replaces a project's entry.
    auto listed = [&](std::string_view source, std::string_view project) {
        return std::any_of(entries.begin(), entries.end(), [&](Entry const& entry) {
            return source_id_word(entry.source) == source && entry.project == project;
        });
    };
    std::erase_if(kept, [&](Entry const& standing) { return listed(source_id_word(standing.source), standing.project); });
    std::erase_if(unread, [&](Json const& standing) {
        auto named = named_project(standing);
        return named && listed(named->first, named->second);
    });
    Json document;
    document["entries"] = std::move(unread);
    for (auto const* list : std::initializer_list<std::vector<Entry> const*>{&kept, &entries}) {
        for (auto const& entry : *list) document["entries"].push_back(installed_entry_json(entry));
    }
    std::string text;
    try {
        text = document.dump(2);
    } catch (nlohmann::json::exception const& error) {
        return fail("{}", error.what());
    }
    auto temp_name = fmt::format(".mod-browser.json.{}-{}.part", ::getpid(), s_write_counter++);
    auto written = base::write_file_atomic(path, text, {.temp_name = temp_name});
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(home / temp_name, ignored);
        return fail("{}", written.error());
    }
    return {};
}

bool is_native_mod_package_path(std::string_view path) {
    constexpr std::string_view k_folder = "varneth-native-mods/";
    constexpr std::string_view k_extension = ".vmod";
    return path.size() >= k_folder.size() + k_extension.size() && path.starts_with(k_folder) &&
           path.ends_with(k_extension);
}

std::optional<std::string> mod_key_from_install_path(Entry const& entry) {
    std::string_view file = entry.file;
    constexpr std::string_view k_native = "varneth-native-mods/";
    constexpr std::string_view k_mods = "varneth-mods/";
    if (file.starts_with(k_native)) {
        if (file.size() > 24 && file.ends_with(".vmod")) {
            return std::string(file.substr(k_native.size(), file.size() - k_native.size() - 5));
        }
        return std::nullopt;
    }
    if (file.starts_with(k_mods)) {
        auto rest = file.substr(k_mods.size());
        if (rest.size() >= 5 && rest.ends_with(".vmod")) {
            rest.remove_suffix(5);
        }
        return std::string(rest);
    }
    return std::nullopt;
}

Result<void> update_mods_list(std::filesystem::path const& home, std::vector<std::string> const& keys,
                              ModsListChange change) {
    auto guard = TRY(lock_home(home));
    auto path = home / "varneth-mods.txt";
    auto text = TRY(base::read_file_if_exists(path)).value_or("");
    std::string kept;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        auto key = base::trim_ascii(line.substr(0, line.find(':')));
        bool dropped = std::any_of(keys.begin(), keys.end(), [&](std::string const& one) { return key == "mod." + one; });
        if (!dropped) {
            kept += line;
            kept += '\n';
        }
    }
    if (change == ModsListChange::Add) {
        for (auto const& key : keys) {
            kept += "mod." + key + ":true\n";
        }
    }
    // Writes hold the install lock, so a temporary of this kind that has not changed
    // for minutes, of a process that is gone, is left from a write that was cut off.
    base::remove_stale_temporaries(
        home, [](std::string_view name) { return base::atomic_write_temporary("varneth-mods.txt", name); },
        std::chrono::minutes(5));
    return base::write_file_atomic(path, kept);
}

Result<void> set_in_mods_list(std::filesystem::path const& home, std::string const& key, ModsListChange change) {
    return update_mods_list(home, {key}, change);
}

}  // namespace varneth::mod_browser
