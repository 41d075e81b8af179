/*
 * Finds the Java homes on this computer, downloads runtime components from Mojang and chooses
 * which Java an instance gets. A search gathers candidate folders, resolves each to its real path
 * and keeps those that describe as a Java home; the same description judges downloaded and
 * user-named homes. An install fetches an index, then the manifest that index names, and sorts its
 * entries into downloads, executables and links, which it handles in that order because modes can
 * be set only on files already on disk. No list of installed runtimes is kept in memory: each call
 * reads the disk again.
 */
#include "game/minecraft/java_runtime.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "base/tree_removal.hpp"
#include "services/data_location/paths.hpp"
#include "services/downloads/jobs.hpp"
#include "services/downloads/version_pin.hpp"
#include "services/endpoints/endpoints.hpp"
#include "game/java/version_paths.hpp"
#include "prepare/java.hpp"

namespace varneth::minecraft {

namespace {

using nlohmann::ordered_json;

// Joined straight onto RuntimeSource::metadata, so the leading slash is the only separator between
// host and path.
constexpr std::string_view k_runtime_index_path =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";
// Serves both as the key looked up in the index and as a folder name in the install path, so
// changing it also moves where runtimes are put.
constexpr std::string_view k_platform = "linux";
// A release file is a few hundred bytes.
constexpr std::uint64_t k_release_file_limit = 1 << 20;

// Cuts at each single separator and keeps empty pieces: "1.8.0_392" gives "1", "8", "0", "392".
// The result holds at least one piece even for empty text, which is what lets major_of read
// pieces[0] unchecked.
std::vector<std::string_view> split_version(std::string_view version) {
    std::vector<std::string_view> pieces;
    while (true) {
        auto at = version.find_first_of("._-+");
        pieces.push_back(version.substr(0, at));
        if (at == std::string_view::npos) {
            return pieces;
        }
        version = version.substr(at + 1);
    }
}

// Handles both numbering styles: in "17.0.8" the first number is the major, while a first number
// of 1 marks the old style, where the second one is, so "1.8.0_392" gives 8. A bare "1" has no
// second number and yields nothing.
std::optional<std::uint32_t> major_of(std::string_view version) {
    // A leading "+" belongs to the first number ("+17" is 17), not a separator.
    if (version.starts_with('+')) {
        version.remove_prefix(1);
    }
    auto pieces = split_version(version);
    auto first = base::parse_plain_u32(pieces[0]);
    if (!first) {
        return std::nullopt;
    }
    if (*first != 1) {
        return first;
    }
    if (pieces.size() < 2) {
        return std::nullopt;
    }
    return base::parse_plain_u32(pieces[1]);
}

// stat follows links, so a link that leads to a regular file counts, while a dangling link or a
// folder does not.
bool is_plain_file(fs::path const& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Falls back to the path as given when it cannot be resolved, so the caller still has a path to
// test and compare.
fs::path real_or_given(fs::path const& path) {
    auto real = base::canonical_path(path);
    return real ? *real : path;
}

// Only proposes folders, without checking that they hold a Java; find_installed_javas does that.
// The order matters, since the first match of a major wins in pick_java: JAVA_HOME, then PATH from
// left to right, then the roots in their listed order. Duplicates are left in.
std::vector<fs::path> search_candidates(JavaSearch const& search) {
    std::vector<fs::path> candidates;
    if (search.java_home && !search.java_home->empty()) {
        candidates.emplace_back(*search.java_home);
    }
    if (search.path) {
        std::string_view rest = *search.path;
        while (true) {
            auto colon = rest.find(':');
            fs::path folder(std::string(rest.substr(0, colon)));
            if (folder.filename() == "bin") {
                // The java on the PATH is often a link, so the home is worked out from the
                // resolved file: /usr/bin/java leading to /usr/lib/jvm/x/bin/java gives
                // /usr/lib/jvm/x, two levels up. Using the folder itself would give /usr.
                if (auto java = base::canonical_path(folder / "java")) {
                    candidates.push_back(java->parent_path().parent_path());
                }
            }
            if (colon == std::string_view::npos) {
                break;
            }
            rest = rest.substr(colon + 1);
        }
    }
    for (fs::path const& root : search.roots) {
        // A root that cannot be listed, for example because it does not exist, is passed over and
        // the search goes on.
        auto names = base::utf8_entry_names(root);
        if (!names) {
            continue;
        }
        for (std::string const& name : *names) {
            fs::path entry = root / name;
            std::error_code error;
            // macOS-style JDK bundles keep the real home two folders down; an entry without that
            // folder is proposed itself.
            fs::path bundle = entry / "Contents" / "Home";
            candidates.push_back(fs::exists(bundle, error) ? bundle : entry);
        }
    }
    return candidates;
}

// Takes away whatever stands at the path without following a link: a link or a file
// is unlinked, a real folder removed through folder handles.
void remove_without_following(fs::path const& path) {
    struct stat info {};
    // lstat looks at the link itself, so a link to a folder fails the S_ISDIR test below and is
    // unlinked, leaving the folder it points to alone. A path that cannot be examined, such as a
    // missing one, ends the call quietly.
    if (::lstat(path.c_str(), &info) != 0) {
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        // Best effort: creating the link below reports what is still in the way.
        best_effort(base::remove_tree_at(AT_FDCWD, path.string(), path));
    } else {
        ::unlink(path.c_str());
    }
}

// Gives null both for a missing key and for a value that is not an object, so lookups need no type
// check first. The pointer refers into the given document and is valid only as long as that
// document lives unchanged.
ordered_json const* member(ordered_json const& object, char const* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

// Lookups take the first entry that matches, so a major or component should stand here once. The
// table is built on the first call and the reference stays valid afterwards.
std::vector<KnownRuntime> const& known_runtimes() {
    static std::vector<KnownRuntime> const s_known = {
        {8, "jre-legacy"},
        {16, "java-runtime-alpha"},
        {17, "java-runtime-gamma"},
        {21, "java-runtime-delta"},
        {25, "java-runtime-epsilon"},
    };
    return s_known;
}

// Walks the file line by line, and the first JAVA_VERSION line settles the answer: if its value is
// empty or has no readable major, the result is nothing, even when a later line would parse. The
// returned version keeps its original text apart from outer blanks and quotes.
std::optional<std::pair<std::string, std::uint32_t>> read_java_release(fs::path const& home) {
    auto text = base::read_whole_file(home / "release", k_release_file_limit);
    if (!text || !base::is_valid_utf8(*text)) {
        return std::nullopt;
    }
    std::string_view rest = *text;
    constexpr std::string_view k_key = "JAVA_VERSION=";
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Moves on before the line is examined, so the continue below cannot loop on the same
        // line; without a newline the rest becomes empty and this pass is the last.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.size() <= 12 || !line.starts_with(k_key)) {
            continue;
        }
        std::string_view version = base::trim_white_space(line.substr(k_key.size()));
        while (version.starts_with('"')) {
            version.remove_prefix(1);
        }
        while (version.ends_with('"')) {
            version.remove_suffix(1);
        }
        if (version.empty()) {
            return std::nullopt;
        }
        auto major = major_of(version);
        if (!major) {
            return std::nullopt;
        }
        return std::pair{std::string(version), *major};
    }
    return std::nullopt;
}

// The home is stored just as passed in, so callers that compare homes must resolve the path
// beforehand, as find_installed_javas does.
std::optional<JavaInstall> describe_java_home(fs::path const& home, JavaSource source) {
    auto release = read_java_release(home);
    if (!release || !is_plain_file(home / "bin" / "java")) {
        return std::nullopt;
    }
    return JavaInstall{home, release->first, release->second, source == JavaSource::System};
}

Result<JavaRequirement> parse_java_requirement(std::string_view text) {
    std::string_view trimmed = base::trim_white_space(text);
    // A number that is not in the table falls through to the component names and then to the
    // error, so "18" is refused rather than rounded to a neighbour.
    if (auto number = base::parse_plain_u32(trimmed)) {
        for (auto const& known : known_runtimes()) {
            if (known.major == *number) {
                return JavaRequirement{std::string(known.component), known.major};
            }
        }
    }
    for (auto const& known : known_runtimes()) {
        if (known.component == trimmed) {
            return JavaRequirement{std::string(known.component), known.major};
        }
    }
    std::string list;
    for (auto const& known : known_runtimes()) {
        list += fmt::format("{}{} ({})", list.empty() ? "" : ", ", known.major, known.component);
    }
    return fail("Mojang has no Java {}. Known: {}.", trimmed, list);
}

// A named home overrides everything, including the required major: its version is not compared
// with the requirement. If it does not describe, the call fails instead of quietly picking another
// Java. An empty optional is a success that means no listed Java has the major.
Result<std::optional<JavaInstall>> pick_java(JavaRequirement const& requirement, std::optional<fs::path> const& named,
                                             std::vector<JavaInstall> const& installed,
                                             std::vector<JavaInstall> const& system) {
    if (named) {
        auto described = describe_java_home(*named, JavaSource::System);
        if (!described) {
            return fail("{} is not a Java home (no release file or java)", named->string());
        }
        return described;
    }
    // The match is on the major alone, and the first one wins, so the order of each list decides
    // between 17.0.1 and 17.0.2.
    for (auto const* list : {&installed, &system}) {
        for (JavaInstall const& java : *list) {
            if (java.major == requirement.major) {
                return std::optional<JavaInstall>(java);
            }
        }
    }
    return std::optional<JavaInstall>();
}

JavaSearch system_java_search() {
    JavaSearch search;
    search.java_home = base::env_value("JAVA_HOME");
    search.path = base::env_value("PATH");
    search.roots = {"/usr/lib/jvm", "/usr/java", "/usr/local/lib/jvm"};
    // Without a known home folder the search simply has fewer roots.
    if (auto home = base::home_folder()) {
        search.roots.push_back(*home / ".jdks");
        search.roots.push_back(*home / ".sdkman" / "candidates" / "java");
    }
    return search;
}

std::vector<JavaInstall> find_installed_javas(JavaSearch const& search) {
    std::vector<JavaInstall> kept;
    for (fs::path const& candidate : search_candidates(search)) {
        // Resolving first lets the same JDK, reached through the PATH and again through a folder
        // listing, compare equal and be kept once, at its earliest position.
        fs::path real = real_or_given(candidate);
        bool seen = false;
        for (JavaInstall const& java : kept) {
            seen = seen || java.home == real;
        }
        if (seen) {
            continue;
        }
        if (auto described = describe_java_home(real, JavaSource::System)) {
            kept.push_back(std::move(*described));
        }
    }
    return kept;
}

// Fails when the download context cannot be had. The source borrows the downloader's cancel flag
// by pointer, so raising that flag also reaches an install running with this source.
Result<RuntimeSource> standard_runtime_source() {
    auto context = TRY(downloads::download_context());
    RuntimeSource source;
    source.metadata = endpoints::endpoint(endpoints::Endpoint::MojangMetadata);
    source.fetch = [](std::string const& url) { return downloads::fetch_url(url); };
    source.context = std::move(context);
    source.cancel = &downloads::download_cancel();
    return source;
}

// Works on the text of the paths alone, without touching the disk, so it can run before the link
// exists. It tracks how many folders below the runtime folder the target has reached and refuses
// as soon as a ".." would climb above it. For /r/a/l the count starts at 1, so "../../x" goes to 0
// and is refused at the second "..", while from /r/a/b/l it starts at 2 and ends inside.
bool link_stays_inside(fs::path const& folder, fs::path const& link, std::string_view target) {
    fs::path relative = link.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") {
        relative = link;
    }
    // Starts at -1 because the last part is the link's own name, and a target is resolved from the
    // folder that holds the link.
    std::ptrdiff_t depth = -1;
    for (auto const& part : relative) {
        (void)part;
        ++depth;
    }
    fs::path walk(target);
    // An absolute target is refused outright, even one that names a place inside the folder.
    if (walk.has_root_name() || walk.has_root_directory()) {
        return false;
    }
    for (auto const& part : walk) {
        if (part == "." || part.empty()) {
            continue;
        }
        if (part == "..") {
            // Checked at each step rather than at the end, so a target that leaves the folder and
            // comes back in, such as "../r/x" from /r/l, is refused too.
            if (depth <= 0) {
                return false;
            }
            --depth;
        } else {
            ++depth;
        }
    }
    return true;
}

// Goes from index to manifest to files, and each TRY returns the first failure. It does not remove
// what is already on disk when it fails, and a repeated call uses the same folder, so finished
// files are found again.
Result<fs::path> install_java_runtime(std::string_view component, fs::path const& root,
                                      InstallProgress const& progress, RuntimeSource const& source) {
    auto index_bytes = TRY(source.fetch(fmt::format("{}{}", source.metadata, k_runtime_index_path)));
    auto index = java::parse_document(index_bytes);
    if (!index) {
        return fail("Mojang's Java index: {}", index.error());
    }
    ordered_json const* platform = member(*index, std::string(k_platform).c_str());
    ordered_json const* entries = platform ? member(*platform, std::string(component).c_str()) : nullptr;
    if (!entries || !entries->is_array() || entries->empty()) {
        return fail("Mojang has no {} for {}", component, k_platform);
    }
    // The index lists builds of a component as an array; the first one is used.
    ordered_json const& element = entries->front();
    ordered_json const* manifest_ref = member(element, "manifest");
    auto manifest_url = TRY(downloads::version_string_field(manifest_ref, "url"));
    auto manifest_sha1 = TRY(downloads::version_string_field(manifest_ref, "sha1"));
    // The version name serves only the progress line, so a missing one falls back to the component
    // name instead of failing the install.
    std::string name(component);
    if (ordered_json const* version = member(element, "version")) {
        if (auto found = downloads::version_string_field(version, "name")) {
            name = *found;
        }
    }

    auto manifest_bytes = TRY(source.fetch(manifest_url));
    // The digest comes from the index entry and is compared before the manifest is parsed, so none
    // of its paths or URLs are used unless the bytes match.
    if (auto actual = java::sha1_hex(manifest_bytes); actual != manifest_sha1) {
        return fail("Mojang's {} manifest is not the one Varneth pins (sha1 {})", component, actual);
    }
    auto manifest = java::parse_document(manifest_bytes);
    if (!manifest) {
        return fail("Mojang's {} manifest: {}", component, manifest.error());
    }
    ordered_json const* files = member(*manifest, "files");
    if (!files || !files->is_object()) {
        return fail("Mojang's {} manifest lists no files", component);
    }

    // The component appears twice: for jre-legacy this is <root>/jre-legacy/linux/jre-legacy.
    fs::path folder = root / std::string(component) / std::string(k_platform) / std::string(component);
    std::vector<downloads::Artifact> jobs;
    std::vector<fs::path> executables;
    struct LinkJob {
        std::string path;
        fs::path link;
        std::string target;
    };
    std::vector<LinkJob> links;
    // Every path is checked before anything is fetched, so a bad manifest leaves nothing.
    for (auto const& [path, entry] : files->items()) {
        TRY(downloads::safe_version_path(path));
        fs::path destination = folder / path;
        ordered_json const* type = member(entry, "type");
        // Only "file" and "link" entries lead to work. A "directory" entry or an unknown type is
        // passed over once its path has been checked.
        std::string kind = type && type->is_string() ? type->get<std::string>() : "";
        if (kind == "file") {
            ordered_json const* downloads = member(entry, "downloads");
            ordered_json const* raw = downloads ? member(*downloads, "raw") : nullptr;
            downloads::Artifact job;
            job.url = TRY(downloads::version_string_field(raw, "url"));
            job.sha1 = TRY(downloads::version_string_field(raw, "sha1"));
            // The size is optional here: when it is absent or not an unsigned number, the job
            // keeps its default size and the install goes on.
            if (ordered_json const* size = raw ? member(*raw, "size") : nullptr;
                size && size->is_number_unsigned()) {
                job.size = size->get<std::uint64_t>();
            }
            job.path = destination;
            jobs.push_back(std::move(job));
            if (ordered_json const* executable = member(entry, "executable");
                executable && executable->is_boolean() && executable->get<bool>()) {
                executables.push_back(destination);
            }
        } else if (kind == "link") {
            links.push_back(LinkJob{path, destination, TRY(downloads::version_string_field(&entry, "target"))});
        }
    }

    // The progress callback may be empty, and calling an empty one would throw.
    if (progress) {
        progress(fmt::format("Downloading Minecraft's Java {} from Mojang ({} files)", name, jobs.size()));
    }
    // The shared downloader streams each file (the largest, the class library, is about
    // a hundred MiB) to disk, resumes and retries it, and skips one already in place.
    std::atomic<bool> never{false};
    // Waits for the downloads and returns on failure, so the steps below run only once the files
    // are there. A source without a cancel flag gets the local one, which nothing sets.
    TRY(downloads::download_artifacts(source.context, jobs, source.cancel ? *source.cancel : never, progress));

    // Runs over every executable in the manifest, including those that were already in place, so a
    // run that stopped before this step is made good by the next.
    for (fs::path const& executable : executables) {
        if (::chmod(executable.c_str(), 0755) != 0) {
            return fail(base::path_error(executable, errno));
        }
    }
    for (auto const& [path, link, target] : links) {
        // Tested before the removal, so a refused link leaves whatever stands at its path
        // untouched.
        if (!link_stays_inside(folder, link, target)) {
            return fail("Unsafe link {} in Mojang's {} manifest", path, component);
        }
        // symlink fails when its path is taken, so a link left by an earlier install must go first
        // for a repeated install to succeed.
        remove_without_following(link);
        if (auto made = base::create_folders(link.parent_path()); !made) {
            return fail(made.error());
        }
        if (::symlink(target.c_str(), link.c_str()) != 0) {
            return fail(base::path_error(link, errno));
        }
    }
    return folder;
}

fs::path java_runtime_dir() {
    return data_location::launcher_home() / "minecraft" / "runtime";
}

// A runtime that does not describe, such as one whose install stopped before bin/java arrived, is
// left out without an error.
std::vector<JavaInstall> java_runtimes(fs::path const& folder) {
    std::vector<JavaInstall> runtimes;
    for (fs::path const& home : prepare::java::game_java_runtimes(folder)) {
        if (auto described = describe_java_home(home, JavaSource::Mojang)) {
            runtimes.push_back(std::move(*described));
        }
    }
    return runtimes;
}

Result<JavaInstall> install_mojang_java(JavaRequirement const& requirement, InstallProgress const& progress,
                                        MojangJavaPlace const& place, RuntimeSource const& source) {
    struct stat info {};
    // Asked before any download, because a runtime that cannot start without the loader would be
    // fetched for nothing.
    if (::stat(place.glibc_loader.c_str(), &info) != 0) {
        return fail(
            "Mojang's Java needs glibc ({} is missing; on NixOS, enable programs.nix-ld). Install Java {} and pick it "
            "instead.",
            place.glibc_loader.string(), requirement.major);
    }
    fs::path folder = TRY(install_java_runtime(requirement.component, place.runtime_root, progress, source));
    fs::path bundle = folder / "jre.bundle" / "Contents" / "Home";
    // The release file decides between the two layouts: a bundle holding one is the home,
    // otherwise the install folder itself is.
    fs::path home = is_plain_file(bundle / "release") ? bundle : folder;
    auto described = describe_java_home(home, JavaSource::Mojang);
    if (!described) {
        return fail("Mojang's {} has no usable java", requirement.component);
    }
    return std::move(*described);
}

}  // namespace varneth::minecraft
