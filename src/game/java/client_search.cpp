/*
 * Finds the one jar whose SHA-1 matches the pin inside a launcher's folders and turns it into a
 * usable game folder. link_minecraft_files drives the work: it gathers folders to try and hands
 * each to check_client_folder, which runs find_pinned_client and then the library check.
 * find_pinned_client tries the relative paths that candidates_in lists under each base folder, and
 * file contents decide, not names. Nothing on disk changes until a client is found; after that the
 * link folder is filled, unless the found folder already has the standard layout.
 */
#include "game/java/client_search.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/files.hpp"
#include "game/java/pinned_files.hpp"
#include "game/java/version_paths.hpp"
#include "prepare/research_lock.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::java {

namespace {

bool is_folder(fs::path const& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_file(fs::path const& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Accepts text that can stand as one path segment. A separator or ".." would let a coordinate from
// a launcher's record point outside the libraries folder.
bool plain_part(std::string_view part) {
    return !part.empty() && part != ".." && part.find_first_of("/\\") == std::string_view::npos;
}

// Shown relative to the searched folder when it lies inside it.
std::string shown(fs::path const& file, fs::path const& folder) {
    // The comparison is on the text of the paths alone. /a/b/x.jar seen from /a gives b/x.jar;
    // seen from /c it gives ../a/b/x.jar, so the full path is shown instead.
    auto relative = file.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") {
        return file.string();
    }
    return relative.string();
}

// Lists paths relative to base without checking that they exist. The order counts:
// find_pinned_client returns the first match and reports the first mismatch.
std::vector<std::string> candidates_in(fs::path const& base, std::string const& version) {
    std::vector<std::string> candidates;
    auto add = [&](std::string candidate) {
        // The launcher's metadata can name a path that is also listed below:
        // com.mojang:minecraft:1.21:client gives the same path as the second fixed entry for 1.21.
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) {
            candidates.push_back(std::move(candidate));
        }
    };
    // The metadata belongs to another program, so its shape is tested at each level; a file that
    // is absent, malformed or shaped otherwise adds no candidate and is no failure.
    if (auto text = base::read_whole_file(base / "meta/net.minecraft" / (version + ".json"), 16ull << 20)) {
        auto meta = parse_document(*text);
        if (meta && meta->is_object()) {
            auto main_jar = meta->find("mainJar");
            if (main_jar != meta->end() && main_jar->is_object()) {
                auto name = main_jar->find("name");
                if (name != main_jar->end() && name->is_string()) {
                    if (auto path = maven_library_path(name->get<std::string>())) {
                        add("libraries/" + *path);
                    }
                }
            }
        }
    }
    add("versions/" + version + "/" + version + ".jar");
    add("libraries/com/mojang/minecraft/" + version + "/minecraft-" + version + "-client.jar");
    add("libraries/net/minecraft/client/" + version + "/client-" + version + ".jar");
    if (auto names = base::utf8_entry_names(base / "versions")) {
        std::vector<std::string> copies;
        for (auto const& name : *names) {
            // The hyphen keeps other releases out: for 1.21 it takes 1.21-custom but not 1.21.1.
            if (name.starts_with(version + "-")) {
                copies.push_back(name);
            }
        }
        // Sorting makes the result independent of the order in which the file system lists
        // folders.
        std::sort(copies.begin(), copies.end());
        for (auto const& name : copies) {
            // No duplicate check is needed: these names extend the version with a hyphen, and the
            // metadata path starts with libraries/.
            candidates.push_back("versions/" + name + "/" + name + ".jar");
        }
    }
    return candidates;
}

}  // namespace

std::optional<std::string> maven_library_path(std::string_view coordinate) {
    std::string_view extension = "jar";
    // The extension is cut off before the split at colons, so it never becomes part of the version
    // or classifier. A trailing "@" leaves it empty, which is refused below.
    if (auto at = coordinate.find('@'); at != std::string_view::npos) {
        extension = coordinate.substr(at + 1);
        coordinate = coordinate.substr(0, at);
    }
    std::vector<std::string_view> parts;
    while (true) {
        auto colon = coordinate.find(':');
        // Without a further colon, substr takes the whole rest, so the last part is stored before
        // the loop ends. "a::c" gives three parts with an empty middle one.
        parts.push_back(coordinate.substr(0, colon));
        if (colon == std::string_view::npos) {
            break;
        }
        coordinate.remove_prefix(colon + 1);
    }
    // The parts must be tested before the group's dots become slashes; afterwards com/mojang would
    // itself be refused.
    if ((parts.size() != 3 && parts.size() != 4) || !plain_part(extension) ||
        !std::all_of(parts.begin(), parts.end(), plain_part)) {
        return std::nullopt;
    }
    std::string group(parts[0]);
    std::replace(group.begin(), group.end(), '.', '/');
    std::string file = std::string(parts[1]) + "-" + std::string(parts[2]);
    if (parts.size() == 4) {
        file += "-" + std::string(parts[3]);
    }
    return group + "/" + std::string(parts[1]) + "/" + std::string(parts[2]) + "/" + file + "." + std::string(extension);
}

Result<FoundClient> find_pinned_client(fs::path const& folder, downloads::MinecraftPin const& pin) {
    if (!is_folder(folder)) {
        return fail("the folder doesn't exist");
    }
    std::string const& version = pin.version;
    // The version is pasted in as a single folder name and as a file name, so an empty one or one
    // with a slash is refused before any path is built.
    if (!downloads::safe_version_path(version) || version.empty() || version.find('/') != std::string::npos) {
        return fail("no Minecraft {} client jar", version);
    }
    std::optional<fs::path> wrong;
    std::vector<fs::path> bases;
    for (char const* base : {"", "meta", "data", "datastore", "cache/minecraft"}) {
        // Joining an empty part would add a trailing slash, and the folder would then no longer
        // compare equal to the path the caller passed.
        bases.push_back(*base ? folder / base : folder);
    }
    for (auto const& base : bases) {
        for (auto const& candidate : candidates_in(base, version)) {
            fs::path jar = base / candidate;
            if (!is_file(jar)) {
                continue;
            }
            // A jar that yields no digest compares unequal and is treated like a modified one. The
            // search goes on after a mismatch, since a later candidate or base may still hold the
            // right jar.
            if (file_sha1(jar) == pin.client_sha1) {
                FoundClient found{base, jar, std::nullopt};
                // The version file is a bonus: when it is absent or its digest is not in the pin,
                // the jar still counts and version_json stays empty.
                fs::path json = base / "versions" / version / (version + ".json");
                auto digest = file_sha1(json);
                if (digest && std::find(pin.manifest_sha1s.begin(), pin.manifest_sha1s.end(), *digest) != pin.manifest_sha1s.end()) {
                    found.version_json = json;
                }
                return found;
            }
            if (!wrong) {
                wrong = jar;
            }
        }
    }
    // A jar with the wrong content is reported ahead of a lone version file, which is looked for
    // only when no candidate jar existed in any base.
    if (wrong) {
        return fail("{} is not the {} release Varneth was made for", shown(*wrong, folder), version);
    }
    for (auto const& base : bases) {
        fs::path json = base / "versions" / version / (version + ".json");
        if (is_file(json)) {
            std::string text = shown(json, folder);
            std::replace(text.begin(), text.end(), '\\', '/');
            return fail("{} is here but not the game itself: play {} once in that launcher to download it", text, version);
        }
    }
    return fail("no Minecraft {} client jar", version);
}

Result<FoundClient> check_client_folder(fs::path const& folder, downloads::MinecraftPin const& pin,
                                        std::optional<fs::path> const& pinned_game, std::optional<fs::path>& first_problem) {
    auto found = TRY(find_pinned_client(folder, pin));
    // Without a pinned game or a verified version file there is nothing to compare the libraries
    // with, so the jar alone is enough.
    if (pinned_game && found.version_json) {
        if (auto missing = prepare::first_missing_library(found.folder / "libraries", pinned_game, *found.version_json)) {
            // The caller passes the same slot for folder after folder, so the first missing
            // library is kept and later ones don't overwrite it.
            if (!first_problem) {
                first_problem = *missing;
            }
            return fail("its libraries are incomplete: {} is missing", missing->filename().string());
        }
    }
    return found;
}

Result<void> remove_path_entry(fs::path const& path) {
    struct stat status {};
    // lstat looks at the entry itself, so a link whose target is gone is still seen and removed.
    if (::lstat(path.c_str(), &status) != 0) {
        return {};
    }
    // unlink takes files and links, including links to folders, without touching the target. It
    // fails on a real folder, and rmdir then removes that only when it is empty.
    if (::unlink(path.c_str()) == 0) {
        return {};
    }
    if (::rmdir(path.c_str()) == 0) {
        return {};
    }
    return fail(base::path_error(path, errno));
}

Result<void> replace_with_symlink(fs::path const& target, fs::path const& link) {
    // symlink refuses a name that is taken, so the old entry has to go first. A real folder with
    // content there ends the call with an error.
    TRY(remove_path_entry(link));
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        return fail("{} \u2192 {}: {}", link.string(), target.string(), base::system_error_text(errno));
    }
    return {};
}

// Finding no client is a normal result, returned as ClientNotFound; the error side is for failures
// while the link folder is being filled.
Result<std::variant<fs::path, ClientNotFound>> link_minecraft_files(
    fs::path const& chosen, downloads::MinecraftPin const& pin, std::vector<LauncherFolder> const& others,
    fs::path const& link_folder, std::optional<fs::path> const& pinned_game, std::string const& metadata_host,
    downloads::FetchFn const& fetch, downloads::LineFn const& progress) {
    std::vector<fs::path> candidates;
    auto add = [&](fs::path const& folder) {
        if (std::find(candidates.begin(), candidates.end(), folder) == candidates.end()) {
            candidates.push_back(folder);
        }
    };
    fs::path walk = chosen;
    // Tries the chosen folder and up to three ancestors: /L/instances/Pack/.minecraft reaches /L
    // as the fourth. The root is its own parent, which needs the explicit break.
    for (int level = 0; level < 4 && !walk.empty(); ++level) {
        add(walk);
        if (walk.parent_path() == walk) {
            break;
        }
        walk = walk.parent_path();
    }
    std::optional<fs::path> extra;
    // This climb has no depth limit, so it also finds the launcher when the chosen folder lies
    // deeper than four levels. The nearest "instances" folder wins.
    for (fs::path up = chosen; !up.empty(); up = up.parent_path()) {
        if (up.filename() == "instances") {
            extra = up.parent_path();
            break;
        }
        if (up.parent_path() == up) {
            break;
        }
    }
    if (!extra) {
        for (fs::path up = chosen; !up.empty(); up = up.parent_path()) {
            if (up.filename() == ".dawn") {
                extra = up;
                break;
            }
            if (up.parent_path() == up) {
                break;
            }
        }
    }
    if (extra) {
        add(*extra);
    }

    ClientNotFound not_found;
    std::optional<std::pair<FoundClient, std::string>> found;
    for (auto const& candidate : candidates) {
        auto checked = check_client_folder(candidate, pin, pinned_game, not_found.first_problem);
        if (checked) {
            found.emplace(*checked, "the chosen folder");
            break;
        }
        // Failures of ancestors are not listed as attempts, though a library missing there can
        // still fill first_problem.
        if (candidate == chosen) {
            not_found.attempts.push_back({candidate, checked.error()});
        }
    }
    if (!found) {
        auto chosen_canonical = base::canonical_path(chosen);
        for (auto const& [label, folder] : others) {
            if (!is_folder(folder) || folder == chosen) {
                continue;
            }
            auto canonical = base::canonical_path(folder);
            // Canonical paths catch the chosen folder reached through a link, which would
            // otherwise be searched and listed twice.
            if (canonical && chosen_canonical && *canonical == *chosen_canonical) {
                continue;
            }
            auto checked = check_client_folder(folder, pin, pinned_game, not_found.first_problem);
            if (checked) {
                found.emplace(*checked, label);
                break;
            }
            not_found.attempts.push_back({folder, label + ": " + checked.error()});
        }
    }
    if (!found) {
        return not_found;
    }
    auto const& [client, label] = *found;
    std::string const& version = pin.version;
    progress(fmt::format("Using Minecraft {} from {} ({})", version, label, client.folder.string()));
    fs::path standard_jar = client.folder / "versions" / version / (version + ".jar");
    fs::path standard_json = client.folder / "versions" / version / (version + ".json");
    // Both files must be in their standard places. An empty version_json compares unequal, so a
    // folder without a verified version file goes through the link folder.
    if (client.client_jar == standard_jar && client.version_json == standard_json) {
        return client.folder;
    }
    fs::path versions = link_folder / "versions" / version;
    TRY(base::create_folders(versions));
    fs::path json = versions / (version + ".json");
    // The version file is settled before any link is replaced, so a failed read or fetch leaves
    // the links of an earlier run as they were.
    if (client.version_json) {
        // A read failure names the file that could not be read; a write failure names the copy.
        auto bytes = base::read_whole_file(*client.version_json);
        if (!bytes) {
            return fail(bytes.error());
        }
        TRY(write_file_atomically(json, *bytes));
    } else {
        TRY(downloads::fetch_mojang_version_file(metadata_host, pin, json, fetch, progress));
    }
    TRY(replace_with_symlink(client.client_jar, versions / (version + ".jar")));
    for (char const* shared : {"libraries", "assets"}) {
        if (is_folder(client.folder / shared)) {
            TRY(replace_with_symlink(client.folder / shared, link_folder / shared));
        } else {
            // Clears a link left by an earlier run, so that the jar is not combined with another
            // folder's libraries or assets.
            TRY(remove_path_entry(link_folder / shared));
        }
    }
    return link_folder;
}

}  // namespace varneth::java
