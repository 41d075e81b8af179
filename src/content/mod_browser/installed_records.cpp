#include "content/mod_browser/installed_records.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <ostream>

#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::mod_browser {

namespace {

using Json = nlohmann::ordered_json;
using base::RecordReader;

constexpr std::array<std::string_view, 3> k_source_words = {"modrinth", "curse-forge", "varneth"};
constexpr std::array<std::string_view, 5> k_kind_words = {"resource-pack", "modpack", "mod", "shader", "data-pack"};
constexpr std::array<std::string_view, 5> k_content_folders = {"mods", "resourcepacks", "shaderpacks",
                                                               "varneth-mods", "varneth-native-mods"};

}  // namespace

bool is_content_path(std::string_view file) {
    if (file.starts_with('/') || file.find('\\') != std::string_view::npos || file.find('\0') != std::string_view::npos) {
        return false;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = file;
    bool first = true;
    while (true) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (part == ".." || (first && part == ".")) {
            return false;
        }
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        first = false;
        if (slash == std::string_view::npos) {
            break;
        }
        rest = rest.substr(slash + 1);
    }
    return parts.size() >= 2 && std::find(k_content_folders.begin(), k_content_folders.end(), parts[0]) != k_content_folders.end();
}

std::optional<InstalledEntry> find_installed_entry(std::vector<InstalledEntry> const& entries, std::string_view text) {
    for (InstalledEntry const& entry : entries) {
        if (entry.project == text || entry.slug == text) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> disabled_path(std::filesystem::path const& game, InstalledEntry const& entry) {
    if (!is_content_path(entry.file)) {
        return std::nullopt;
    }
    return game / (entry.file + ".disabled");
}

bool content_enabled(std::filesystem::path const& game, InstalledEntry const& entry) {
    if (entry.kind != Kind::Mod) {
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

Result<Kind> read_kind(Json const& value) {
    return static_cast<Kind>(TRY(base::read_word(value, k_kind_words)));
}

Result<InstalledEntry> read_installed_entry(Json const& value) {
    auto reader = TRY(RecordReader::open(value,
                                         {"source", "project", "slug", "title", "kind", "version", "number", "file",
                                          "checksum", "page", "dependency", "verdict", "skipped", "namespaces"},
                                         {.positional = base::Positional::Allowed,
                                          .duplicates = base::DuplicateKeys::LastWins,
                                          .description = "struct InstalledEntry"}));
    InstalledEntry entry;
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

Result<std::vector<InstalledEntry>> read_installed(std::string_view text, std::ostream& warnings) {
    auto document = TRY(base::parse_json(text, {.duplicate_keys = base::DuplicateKeys::LastWins}));
    auto entries = document.is_object() ? document.find("entries") : document.end();
    if (entries == document.end() || !entries->is_array()) {
        return fail("no \"entries\" list");
    }
    std::vector<InstalledEntry> list;
    for (auto const& value : *entries) {
        auto entry = read_installed_entry(value);
        if (!entry) {
            continue;
        }
        if (!is_content_path(entry->file)) {
            warnings << "mod-browser.json: left out " << entry->title << ", whose file " << entry->file
                     << " isn't in a pack or mod folder\n";
            continue;
        }
        list.push_back(std::move(*entry));
    }
    return list;
}

}  // namespace varneth::mod_browser
