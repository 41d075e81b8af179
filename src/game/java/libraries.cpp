/*
 * Reads the "libraries" of a version document and decides which apply to a system, which go on the
 * class path, which files can be downloaded and checked, and which jars are unpacked as natives.
 * Rule evaluation is shared: libraries use it without features, and callers can use rules_allow
 * for other rule lists with features. pinned_launch_files lists what the document pins and
 * files_not_in_place reduces such a list to what still needs fetching. extract_natives opens the
 * native jars under the game folder, so they must be there before it runs. Paths taken from the
 * document go through safe_version_path before they are joined to a folder.
 */
#include "game/java/libraries.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "base/files.hpp"
#include "base/relative_path.hpp"
#include "game/java/version_paths.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::java {

namespace {

using nlohmann::ordered_json;

// Native libraries are a few MiB; the cap keeps a hostile entry from exhausting memory.
constexpr std::size_t k_native_entry_limit = std::size_t{1} << 30;

// Returns a pointer into the given object, valid only while the document lives and is not changed.
ordered_json const* member(ordered_json const& object, char const* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Follows the keys one level at a time and gives null as soon as one is missing, a level is not an
// object or the final value is not a string.
std::string const* text_at(ordered_json const& object, std::initializer_list<char const*> keys) {
    ordered_json const* value = &object;
    for (char const* key : keys) {
        value = member(*value, key);
        if (!value) {
            return nullptr;
        }
    }
    return value->is_string() ? &value->get_ref<std::string const&>() : nullptr;
}

// The empty array is static because callers iterate over the returned reference; a missing or
// malformed list then reads as no libraries.
ordered_json const& libraries_of(ordered_json const& document) {
    static ordered_json const empty = ordered_json::array();
    auto const* libraries = member(document, "libraries");
    return libraries && libraries->is_array() ? *libraries : empty;
}

bool library_allowed(ordered_json const& library, std::string_view os) {
    auto const* rules = member(library, "rules");
    // No features are passed, so a library rule that wants a feature to be true never matches.
    return !rules || rules_allow(*rules, os, {});
}

// Every condition present must hold, and a rule without conditions matches everywhere. An "os" or
// "features" member that is not an object counts as no condition.
bool rule_matches(ordered_json const& rule, std::string_view os, std::vector<std::string> const& features) {
    if (auto const* system = member(rule, "os"); system && system->is_object()) {
        if (auto const* name = text_at(*system, {"name"}); name && *name != os) {
            return false;
        }
        // Only 64-bit x86 is accepted, under either of its two common names.
        if (auto const* arch = text_at(*system, {"arch"}); arch && *arch != "x86_64" && *arch != "amd64") {
            return false;
        }
    }
    if (auto const* wanted = member(rule, "features"); wanted && wanted->is_object()) {
        for (auto const& [name, value] : wanted->items()) {
            if (!value.is_boolean()) {
                return false;
            }
            bool enabled = std::find(features.begin(), features.end(), name) != features.end();
            // The comparison works both ways: true needs the feature to be enabled, false needs it
            // to be absent. With no features enabled, {"x":false} matches and {"x":true} does not.
            if (value.get<bool>() != enabled) {
                return false;
            }
        }
    }
    return true;
}

Result<void> extract_jar(fs::path const& jar, std::vector<std::string> const& exclusions, fs::path const& natives) {
    auto archive = archives::ZipArchive::open(jar);
    if (!archive) {
        // The jar's path is put in front only when the message does not already begin with it, so
        // it appears once.
        if (archive.error().starts_with(jar.string() + ": ")) {
            return fail(archive.error());
        }
        return fail("{}: {}", jar.string(), archive.error());
    }
    auto const& zip = **archive;
    for (std::size_t index = 0; index < zip.size(); ++index) {
        std::string name = zip.name(index);
        // Folder entries carry no data, and parent folders are made when a file needs them. A NUL
        // would end the path early in system calls.
        if (name.empty() || name.back() == '/' || name.back() == '\\' || name.find('\0') != std::string::npos) {
            continue;
        }
        // Done before the exclusion test and the path parse, so both see one kind of separator and
        // a prefix such as "META-INF/" also matches an entry written with backslashes.
        std::replace(name.begin(), name.end(), '\\', '/');
        bool excluded = std::any_of(exclusions.begin(), exclusions.end(),
                                    [&](std::string const& prefix) { return name.starts_with(prefix); });
        if (excluded) {
            continue;
        }
        auto relative = base::RelativePath::parse(name);
        // An entry name that does not parse as a relative path is skipped instead of failing the
        // launch, and the rest of the jar is still unpacked.
        if (!relative || relative->text().empty()) {
            continue;
        }
        fs::path destination = relative->under(natives);
        // A native already in place is left alone, so a running game's mapped library is
        // never touched; its size and CRC-32 tell without unpacking the entry.
        if (auto crc = zip.declared_crc32(index)) {
            if (TRY(archives::file_has_size_and_crc32(destination, zip.declared_size(index), *crc))) {
                continue;
            }
        }
        auto bytes = TRY(zip.read(index, k_native_entry_limit));
        TRY(base::create_folders(destination.parent_path(), FailureText::ReasonOnly));
        // Written whole under a temporary name, mode 0644 like a library, so a game never maps half a file.
        base::AtomicWrite options;
        options.mode = 0644;
        options.sync_file = base::SyncFile::No;
        options.sync_folder = base::SyncFolder::No;
        TRY(base::write_file_atomic(destination, bytes, options));
    }
    return {};
}

}  // namespace

// The last matching rule decides. For an allow without conditions followed by a disallow for osx,
// "linux" matches only the first and is allowed, while "osx" matches both and is denied. An empty
// array denies, whereas a value that is not an array allows.
bool rules_allow(ordered_json const& rules, std::string_view os, std::vector<std::string> const& features) {
    if (!rules.is_array()) {
        return true;
    }
    bool allowed = false;
    for (auto const& rule : rules) {
        if (!rule_matches(rule, os, features)) {
            continue;
        }
        auto const* action = text_at(rule, {"action"});
        // A matching rule whose action is missing or is anything but "allow" denies, and overrides
        // an earlier allow.
        allowed = action && *action == "allow";
    }
    return allowed;
}

// Only works out paths and does not look at the disk, so an entry can name a file that has yet to
// be downloaded.
Result<std::vector<fs::path>> classpath_entries(ordered_json const& document, fs::path const& game, std::string_view os) {
    auto const* id = text_at(document, {"id"});
    if (!id) {
        return fail("The version file has no id");
    }
    auto const* jar_member = text_at(document, {"jar"});
    // A "jar" member lets a version use another version's jar: id "a" with jar "b" ends the class
    // path with versions/b/b.jar. The id is required even then.
    std::string jar = jar_member ? *jar_member : *id;
    std::vector<fs::path> entries;
    for (auto const& library : libraries_of(document)) {
        auto const* path = text_at(library, {"downloads", "artifact", "path"});
        // A library that offers only native classifiers has no artifact path and adds nothing
        // here.
        if (!library_allowed(library, os) || !path) {
            continue;
        }
        TRY(downloads::safe_version_path(*path));
        fs::path entry = game / "libraries" / *path;
        // The first occurrence keeps its place, which matters because java searches the class path
        // in order.
        if (std::find(entries.begin(), entries.end(), entry) == entries.end()) {
            entries.push_back(std::move(entry));
        }
    }
    TRY(downloads::safe_version_path(jar));
    entries.push_back(game / "versions" / jar / (jar + ".jar"));
    return entries;
}

namespace {

// An empty result means the library has no natives for this system, and both callers skip it on
// that.
std::string natives_classifier(ordered_json const& library, std::string_view os) {
    auto const* classifier_text = text_at(library, {"natives", std::string(os).c_str()});
    if (!classifier_text) {
        return {};
    }
    std::string classifier = *classifier_text;
    // The search resumes behind the inserted "64", so "natives-${arch}" becomes "natives-64" and
    // further markers are still found.
    for (auto at = classifier.find("${arch}"); at != std::string::npos; at = classifier.find("${arch}", at + 2)) {
        classifier.replace(at, 7, "64");
    }
    return classifier;
}

std::optional<std::uint64_t> listed_size(ordered_json const& entry) {
    auto const* size = member(entry, "size");
    // A negative, fractional or textual size counts as not listed, which leaves the file without a
    // size check.
    if (size && size->is_number_unsigned()) {
        return size->get<std::uint64_t>();
    }
    return std::nullopt;
}

// A pinned file of an entry with "url" and "sha1" (and perhaps "size"), or nothing.
std::optional<downloads::Artifact> pinned(ordered_json const* entry, fs::path path) {
    if (!entry) {
        return std::nullopt;
    }
    auto const* url = text_at(*entry, {"url"});
    auto const* sha1 = text_at(*entry, {"sha1"});
    // A file without both an address and a digest could not be fetched and verified, so it is left
    // out of the list, not reported as an error.
    if (!url || !sha1 || url->empty() || sha1->empty()) {
        return std::nullopt;
    }
    return downloads::Artifact{.size = listed_size(*entry), .url = *url, .path = std::move(path), .sha1 = *sha1};
}

}  // namespace

// Covers library artifacts, native classifiers, the version jar and the asset index, in that
// order. Unlike classpath_entries it does not require an id; a document without id and "jar" just
// yields no version jar.
Result<std::vector<downloads::Artifact>> pinned_launch_files(ordered_json const& document, fs::path const& game,
                                                             std::string_view os) {
    std::vector<downloads::Artifact> files;
    auto add = [&](std::optional<downloads::Artifact> file) {
        // Two entries for one path would download to the same file, so the first is kept.
        if (file && std::none_of(files.begin(), files.end(), [&](auto const& kept) { return kept.path == file->path; })) {
            files.push_back(std::move(*file));
        }
    };
    // The path is checked even when the entry turns out to lack a digest, so a refused path fails
    // the call either way.
    auto library_file = [&](ordered_json const* entry) -> Result<void> {
        auto const* path = entry ? text_at(*entry, {"path"}) : nullptr;
        if (path) {
            TRY(downloads::safe_version_path(*path));
            add(pinned(entry, game / "libraries" / *path));
        }
        return {};
    };
    for (auto const& library : libraries_of(document)) {
        if (!library_allowed(library, os)) {
            continue;
        }
        auto const* downloads = member(library, "downloads");
        TRY(library_file(downloads ? member(*downloads, "artifact") : nullptr));
        if (auto classifier = natives_classifier(library, os); !classifier.empty() && downloads) {
            auto const* classifiers = member(*downloads, "classifiers");
            TRY(library_file(classifiers ? member(*classifiers, classifier.c_str()) : nullptr));
        }
    }
    auto const* id = text_at(document, {"id"});
    auto const* jar_member = text_at(document, {"jar"});
    if (id || jar_member) {
        // The id is read only when there is no "jar" member; the condition above guarantees that
        // one of the two exists.
        std::string jar = jar_member ? *jar_member : *id;
        TRY(downloads::safe_version_path(jar));
        auto const* downloads = member(document, "downloads");
        add(pinned(downloads ? member(*downloads, "client") : nullptr, game / "versions" / jar / (jar + ".jar")));
    }
    if (auto const* index = member(document, "assetIndex"); index) {
        if (auto const* index_id = text_at(*index, {"id"})) {
            // The ending is added before the check, so the name that is checked is the name that
            // is used.
            std::string name = TRY(downloads::safe_version_path(*index_id + ".json"));
            add(pinned(index, game / "assets" / "indexes" / name));
        }
    }
    return files;
}

// Compares the file type and, where listed, the size, but computes no digest. A file of the right
// length with changed content therefore counts as in place, and one without a listed size needs
// only to exist.
std::vector<downloads::Artifact> files_not_in_place(std::vector<downloads::Artifact> const& files) {
    std::vector<downloads::Artifact> missing;
    for (auto const& file : files) {
        struct stat info {};
        // stat follows symbolic links, so a link to a regular file counts; a folder or a failed
        // call makes the file missing.
        bool in_place = ::stat(file.path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                        (!file.size || static_cast<std::uint64_t>(info.st_size) == *file.size);
        if (!in_place) {
            missing.push_back(file);
        }
    }
    return missing;
}

Result<void> extract_natives(ordered_json const& document, fs::path const& game, std::string_view os,
                             fs::path const& natives) {
    // Made even when no library has natives, because the launch command may name this folder
    // regardless.
    TRY(base::create_folders(natives));
    for (auto const& library : libraries_of(document)) {
        if (!library_allowed(library, os)) {
            continue;
        }
        std::string classifier = natives_classifier(library, os);
        if (classifier.empty()) {
            continue;
        }
        auto const* path = text_at(library, {"downloads", "classifiers", classifier.c_str(), "path"});
        // A classifier named by the library but not listed under its downloads is passed over
        // without an error.
        if (!path) {
            continue;
        }
        TRY(downloads::safe_version_path(*path));
        std::vector<std::string> exclusions;
        // The excluded names are prefixes, not patterns, and list items that are not strings are
        // ignored.
        if (auto const* exclude = member(library, "extract"); exclude) {
            if (auto const* list = member(*exclude, "exclude"); list && list->is_array()) {
                for (auto const& prefix : *list) {
                    if (prefix.is_string()) {
                        exclusions.push_back(prefix.get<std::string>());
                    }
                }
            }
        }
        // The first jar that cannot be opened or unpacked ends the work; files already written by
        // earlier jars stay and are recognised by size and checksum next time.
        TRY(extract_jar(game / "libraries" / *path, exclusions, natives));
    }
    return {};
}

}  // namespace varneth::java
