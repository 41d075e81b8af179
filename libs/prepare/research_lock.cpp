/*
 * Reads the pinned game release from research-lock.json and makes sure the version manifest and
 * libraries used for preparing belong to it. A ResearchLock carries the parsed document, the
 * version, the Java major version and the local folder, and the later checks take their pins from
 * it. pin_version_manifest settles manifest.json in that folder: it copies an accepted version
 * file, converts a launcher component, or falls back on an accepted copy already there. The
 * library functions then work from such a manifest or version file. Failures travel back as Result
 * values, passed on by TRY.
 */
#include "prepare/research_lock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "base/relative_path.hpp"
#include "prepare/files.hpp"
#include "prepare/jobs.hpp"
#include "prepare/libraries.hpp"
#include "prepare/pool.hpp"
#include "prepare/path_checks.hpp"

namespace varneth::prepare {

namespace {

// The version becomes a folder name below .local/minecraft, so it must be a single plain path
// part. "1.21.4" passes, while "..", an empty text and "a/b" are refused.
bool is_safe_version(std::string_view version) {
    if (version.empty() || version == "." || version == "..") {
        return false;
    }
    return std::all_of(version.begin(), version.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

// Follows the keys one object at a time and gives null as soon as one is missing or the last value
// is not a text. The pointer refers into the given value, so it must not be used after that value
// is changed or gone.
pyjson::Text const* text_at(pyjson::Value const* value, std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        if (value == nullptr) {
            return nullptr;
        }
        value = value->get(key);
    }
    return value == nullptr ? nullptr : value->as_str();
}

}  // namespace

Result<pyjson::Value> read_lock_document(fs::path const& root) {
    return read_json_file(root / "research-lock.json");
}

// The text is copied out, so the result does not depend on the document staying alive. A missing
// key and a value that is not a text both give nullopt.
std::optional<std::string> stored_pin(pyjson::Value const& document, std::string_view key) {
    if (auto const* text = text_at(&document, {"minecraft", key})) {
        return std::string(*text);
    }
    return std::nullopt;
}

std::vector<std::string> stored_pin_list(pyjson::Value const& document, std::string_view key) {
    std::vector<std::string> texts;
    auto const* minecraft = document.get("minecraft");
    auto const* list = minecraft == nullptr ? nullptr : minecraft->get(key);
    // A missing or wrongly typed list counts as an empty one, so it accepts nothing and raises no
    // error. Entries that are not texts are dropped: ["ab", 3] gives just ab.
    if (list == nullptr || list->as_array() == nullptr) {
        return texts;
    }
    for (auto const& item : *list->as_array()) {
        if (item.as_str() != nullptr) {
            texts.emplace_back(*item.as_str());
        }
    }
    return texts;
}

Result<ResearchLock> read_research_lock(fs::path const& root) {
    return research_lock_of(root, TRY(read_lock_document(root)));
}

// The document is taken by value because it ends up inside the returned lock. The checks run
// before that move, so a lock that is returned has a usable version and Java number.
Result<ResearchLock> research_lock_of(fs::path const& root, pyjson::Value document) {
    auto const* minecraft = document.get("minecraft");
    if (minecraft == nullptr) {
        return fail("research-lock.json has no minecraft");
    }
    auto const* version = minecraft->get("version");
    if (minecraft->as_object() == nullptr || version == nullptr || version->as_str() == nullptr) {
        return fail("research-lock.json has no minecraft version");
    }
    if (!is_safe_version(*version->as_str())) {
        return fail("Unsafe version identifier in lock file");
    }
    auto const* major = minecraft->get("java_major");
    // A number that does not fit in 64 bits gives nullopt as well, and is reported like a missing
    // one.
    auto java_major = major == nullptr ? std::nullopt : major->as_i64();
    if (!java_major) {
        return fail("research-lock.json has no java_major");
    }
    // The version pointer refers into the document, which is moved on the next line, so its text
    // is copied first.
    std::string text(*version->as_str());
    return ResearchLock{text, root / ".local/minecraft" / text, std::move(document), *java_major};
}

// The variant for pins that have to exist: it turns the nullopt of stored_pin into an error naming
// the key.
Result<std::string> minecraft_pin(ResearchLock const& lock, std::string_view key) {
    if (auto text = stored_pin(lock.document, key)) {
        return std::move(*text);
    }
    return fail("research-lock.json has no minecraft {}", key);
}

// The main pin is tried first and then the list of further accepted hashes. A missing main pin is
// no failure here; the list decides alone. The texts are compared exactly, so hex digits in
// another letter case do not match.
bool manifest_sha1_accepted(ResearchLock const& lock, std::string_view sha1) {
    if (auto pinned = minecraft_pin(lock, "manifest_sha1"); pinned && *pinned == sha1) {
        return true;
    }
    auto accepted = stored_pin_list(lock.document, "accepted_manifest_sha1");
    return std::find(accepted.begin(), accepted.end(), sha1) != accepted.end();
}

// There is no single pin to try first, so without the list no asset index is accepted.
bool asset_index_sha1_accepted(ResearchLock const& lock, std::string_view sha1) {
    auto accepted = stored_pin_list(lock.document, "accepted_asset_index_sha1");
    return std::find(accepted.begin(), accepted.end(), sha1) != accepted.end();
}

bool describes_pinned_release(ResearchLock const& lock, pyjson::Value const& manifest) {
    auto const* id = manifest.get("id");
    if (id == nullptr || id->as_str() == nullptr || std::string_view(*id->as_str()) != lock.version) {
        return false;
    }
    for (auto [side, key] : {std::pair{"client", "client_sha1"}, {"server", "server_sha1"}}) {
        auto const* sha1 = text_at(&manifest, {"downloads", side, "sha1"});
        auto pin = minecraft_pin(lock, key);
        // A side matches when the manifest and the lock both lack its hash or both hold the same
        // one. With a hash in the manifest but no pin, the first part compares false with true and
        // the manifest is refused. That part also ensures the pin exists before it is read in the
        // second.
        if ((sha1 == nullptr) != !pin.has_value() || (sha1 != nullptr && *sha1 != *pin)) {
            return false;
        }
    }
    auto const* java = manifest.get("javaVersion");
    auto const* major = java == nullptr ? nullptr : java->get("majorVersion");
    // as_i64 gives an optional, so a value that is no 64-bit integer compares unequal instead of
    // needing a check of its own.
    return major != nullptr && major->as_i64() == lock.java_major;
}

namespace {

// Inserting into a value that is not an object has no effect, so a missing or wrongly typed one is
// replaced by an empty object before it is edited. The result is a copy and must be inserted back
// into its parent.
pyjson::Value object_or_empty(pyjson::Value const* value) {
    return value != nullptr && value->as_object() != nullptr ? *value : pyjson::Value::object();
}

// Reads the manifest from its final place, so the caller gets what is on disk there. Only the Java
// version is compared here; the callers have already settled the hash.
Result<pyjson::Value> final_check(fs::path const& manifest_path, ResearchLock const& lock) {
    auto manifest = TRY(read_json_file(manifest_path));
    auto const* java = manifest.get("javaVersion");
    auto const* major = java == nullptr ? nullptr : java->get("majorVersion");
    if (manifest.as_object() == nullptr || major == nullptr || major->as_i64() != lock.java_major) {
        return fail("Manifest Java version does not match lock file");
    }
    return manifest;
}

// A missing file answers false, which lets the caller go on to its own message, while a file that
// cannot be hashed is an error.
Result<bool> accepted_copy(fs::path const& manifest_path, ResearchLock const& lock) {
    if (!path_exists(manifest_path)) {
        return false;
    }
    return manifest_sha1_accepted(lock, TRY(hash_file(manifest_path, "sha1")));
}

// Builds a manifest in the usual shape out of a launcher component, taking the id, hashes and Java
// version from the lock and the libraries from the component and its companions. The component is
// a copy of the caller's, edited in place through m.
Result<pyjson::Value> convert_component(ResearchLock const& lock, Installation const& installation,
                                        pyjson::Value component, fs::path const& manifest_path) {
    auto& m = component;
    m.insert("id", pyjson::Value::string(lock.version));
    auto downloads = object_or_empty(m.get("downloads"));
    auto const* main_jar = m.get("mainJar");
    auto const* main_downloads = main_jar == nullptr ? nullptr : main_jar->get("downloads");
    // The component keeps its client jar under mainJar, while a manifest has it under
    // downloads.client. The other fields of the artifact are carried over and just its sha1 is set
    // to the pin.
    auto client = object_or_empty(main_downloads == nullptr ? nullptr : main_downloads->get("artifact"));
    client.insert("sha1", pyjson::Value::string(TRY(minecraft_pin(lock, "client_sha1"))));
    auto server = object_or_empty(downloads.get("server"));
    server.insert("sha1", pyjson::Value::string(TRY(minecraft_pin(lock, "server_sha1"))));
    downloads.insert("client", std::move(client));
    downloads.insert("server", std::move(server));
    m.insert("downloads", std::move(downloads));
    auto java = object_or_empty(m.get("javaVersion"));
    java.insert("majorVersion", pyjson::Value::integer(lock.java_major));
    m.insert("javaVersion", std::move(java));

    pyjson::Array libraries;
    if (auto const* list = m.get("libraries"); list && list->as_array()) {
        libraries = *list->as_array();
    }
    std::vector<std::pair<std::string, std::string>> components;
    // The first version seen for a uid wins. The instance's pack is read before the requires list,
    // so what the instance names takes precedence over what the component suggests.
    auto add_component = [&](std::string_view uid, std::string_view version) {
        if (uid == "net.minecraft") {
            return;
        }
        for (auto const& known : components) {
            if (known.first == uid) {
                return;
            }
        }
        components.emplace_back(uid, version);
    };
    if (installation.prism && installation.prism->instance) {
        // The pack is optional: if it cannot be read or is no object, the requires list below is
        // the one source of components.
        if (auto pack = read_json_file(*installation.prism->instance / "mmc-pack.json"); pack && pack->as_object()) {
            if (auto const* list = pack->get("components"); list && list->as_array()) {
                for (auto const& item : *list->as_array()) {
                    auto const* uid = text_at(&item, {"uid"});
                    auto const* version = text_at(&item, {"version"});
                    if (uid && version) {
                        add_component(*uid, *version);
                    }
                }
            }
        }
    }
    if (auto const* required = m.get("requires"); required && required->as_array()) {
        for (auto const& item : *required->as_array()) {
            auto const* uid = text_at(&item, {"uid"});
            if (uid == nullptr || item.as_object() == nullptr) {
                continue;
            }
            pyjson::Value const* chosen = nullptr;
            // The first key that is present decides, even if its value is not a text. With a
            // numeric "suggests" and a textual "equals", nothing is added for that uid.
            for (auto key : {"suggests", "equals", "version"}) {
                if ((chosen = item.get(key)) != nullptr) {
                    break;
                }
            }
            if (chosen && chosen->as_str()) {
                add_component(*uid, *chosen->as_str());
            }
        }
    }
    for (auto const& [uid, version] : components) {
        if ((uid != "org.lwjgl" && uid != "org.lwjgl3") || !installation.prism) {
            continue;
        }
        // The uid and version come from files, so the path built from them, such as
        // org.lwjgl3/3.3.3.json, has to pass the relative path check before it is joined to the
        // meta folder. A refused path or an unreadable file skips that component without failing.
        auto relative = safe_relative_path(fmt::format("{}/{}.json", uid, version));
        if (!relative) {
            continue;
        }
        auto meta = read_json_file(relative->under(installation.prism->launcher / "meta"));
        if (!meta || meta->as_object() == nullptr) {
            continue;
        }
        if (auto const* list = meta->get("libraries"); list && list->as_array()) {
            libraries.insert(libraries.end(), list->as_array()->begin(), list->as_array()->end());
        }
    }
    std::set<std::string> seen;
    // This has to follow the merging above, since the same library may be named by the component
    // and by the meta files.
    dedup_by_name(libraries, seen);
    for (auto& library : libraries) {
        auto* downloads_of = library.get("downloads");
        auto* artifact = downloads_of == nullptr ? nullptr : downloads_of->get("artifact");
        auto const* name = text_at(&library, {"name"});
        // Only an artifact without a path gets one, worked out from the library's name. A path
        // that is already there stays, and a library without an artifact or name is left alone.
        if (artifact == nullptr || artifact->as_object() == nullptr || artifact->get("path") != nullptr ||
            name == nullptr) {
            continue;
        }
        if (auto path = maven_path(*name)) {
            artifact->insert("path", pyjson::Value::string(*path));
        }
    }
    m.insert("libraries", pyjson::Value::array(std::move(libraries)));
    // The check comes before the write, so a failure leaves the manifest on disk as it was.
    if (!describes_pinned_release(lock, m)) {
        return fail("{} does not describe the pinned {} release", installation.version_json.string(), lock.version);
    }
    auto existing = read_json_file(manifest_path);
    // Values compare without regard to member order, so an equal manifest is not written again. A
    // missing or unreadable file leads to a write.
    if (!existing || !(*existing == m)) {
        TRY(write_json_file(manifest_path, m));
    }
    return read_json_file(manifest_path);
}

}  // namespace

Result<pyjson::Value> pin_version_manifest(ResearchLock const& lock, Installation const& installation,
                                        std::string_view metadata_host) {
    auto manifest_path = lock.local / "manifest.json";
    auto const& version_json = installation.version_json;
    // Without the launcher's version file, a copy accepted earlier is enough to go on. Otherwise
    // the message says which file is missing.
    if (!path_exists(version_json)) {
        if (TRY(accepted_copy(manifest_path, lock))) {
            return final_check(manifest_path, lock);
        }
        return fail("Missing {}. {}", version_json.string(), missing_game_message(installation, lock.version));
    }
    auto json = TRY(read_json_file(version_json));
    // Any one of these keys marks a launcher component. Without a Prism installation such a file
    // goes through the ordinary checks below.
    bool component = json.get("mainJar") || json.get("uid") || json.get("formatVersion");
    if (installation.prism && component) {
        return convert_component(lock, installation, std::move(json), manifest_path);
    }
    auto const* id = text_at(&json, {"id"});
    auto const* client = text_at(&json, {"downloads", "client", "sha1"});
    auto const* server = text_at(&json, {"downloads", "server", "sha1"});
    auto client_pin = TRY(minecraft_pin(lock, "client_sha1"));
    auto server_pin = TRY(minecraft_pin(lock, "server_sha1"));
    // Stricter than describes_pinned_release: here both hashes have to be present in the version
    // file as well as equal to their pins.
    if (id == nullptr || *id != lock.version || client == nullptr || *client != client_pin || server == nullptr ||
        *server != server_pin) {
        return fail("{} does not describe the pinned {} release", version_json.string(), lock.version);
    }
    // The hash covers the bytes of the file, so a version file that was merely reformatted passes
    // the field checks above and still fails here.
    auto sha1 = TRY(hash_file(version_json, "sha1"));
    if (manifest_sha1_accepted(lock, sha1)) {
        // Existence is tested first so that a missing manifest leads to a copy instead of an error
        // from hashing. An identical file is left untouched.
        bool same = path_exists(manifest_path) && TRY(hash_file(manifest_path, "sha1")) == sha1;
        if (!same) {
            TRY(base::create_folders(lock.local));
            TRY(prepare::copy_file(version_json, manifest_path));
        }
        return final_check(manifest_path, lock);
    }
    auto pinned = TRY(minecraft_pin(lock, "manifest_sha1"));
    // The launcher's file is not accepted, but a manifest stored earlier may still be, and then
    // preparing continues with that one.
    if (TRY(accepted_copy(manifest_path, lock))) {
        return final_check(manifest_path, lock);
    }
    return fail("{} is not a {} version file Varneth knows (sha1 {}): your launcher may have rewritten it, or Mojang "
                "republished it. Prepare from the Varneth launcher, which downloads Mojang's own, or save "
                "{}/v1/packages/{}/{}.json as {} and prepare again.",
                version_json.string(), lock.version, sha1, metadata_host, pinned, lock.version,
                manifest_path.string());
}

// Gives the place in the launcher's folder of the first library found neither there nor in the
// local copy. Presence is enough in the launcher's folder, while the local copy must also have the
// listed sha1. Libraries without a usable artifact or path, and Netty natives, are passed over.
std::optional<fs::path> first_unstaged_library(std::vector<LibraryRef> const& list, fs::path const& libraries,
                                               std::optional<fs::path> const& local) {
    for (auto const& library : list) {
        auto artifact = library_artifact(*library.artifact);
        if (!artifact) {
            continue;
        }
        auto relative = safe_relative_path(artifact->first);
        if (!relative) {
            continue;
        }
        auto file = locate_library(libraries, library.name, artifact->first);
        std::error_code error;
        // The error_code overload does not throw, so a file that cannot be examined counts as
        // absent.
        if (is_netty_native(library.name) || fs::is_regular_file(file, error)) {
            continue;
        }
        if (local) {
            auto sha1 = hash_file(relative->under(*local / "libraries/client"), "sha1");
            if (sha1 && *sha1 == artifact->second) {
                continue;
            }
        }
        return file;
    }
    return std::nullopt;
}

// An unreadable version file or library list also gives nullopt, so an empty answer does not prove
// that all libraries are there.
std::optional<fs::path> first_missing_library(fs::path const& libraries, std::optional<fs::path> const& local,
                                              fs::path const& version_json) {
    auto json = read_json_file(version_json);
    if (!json) {
        return std::nullopt;
    }
    auto list = platform_libraries(*json);
    if (!list) {
        return std::nullopt;
    }
    return first_unstaged_library(*list, libraries, local);
}

Result<std::vector<fs::path>> run_prepare_workers(ResearchLock const& lock, pyjson::Value const& manifest) {
    auto libraries = TRY(platform_libraries(manifest));
    // Each library is checked against the lock's local folder, and a failure from the pool ends
    // the whole call.
    auto checked = TRY(pool::map(libraries, [&](LibraryRef const& library) {
        return check_client_library(lock.local, library);
    }));
    std::vector<fs::path> files;
    for (auto& file : checked) {
        // An empty result means that the library contributes no file, so it is dropped and the
        // remaining paths keep their order.
        if (file) {
            files.push_back(std::move(*file));
        }
    }
    return files;
}

}  // namespace varneth::prepare
