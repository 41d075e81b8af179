/*
 * Gathers shared library files from the build tool's messages and reduces them to one path per
 * file name. Canonical forms of the target folder and the launcher's Cargo folder serve as the
 * allowed roots. Provider artifacts become candidates first, then the files found in the provider
 * build scripts' search folders. A second pass resolves each candidate again, refuses what lies
 * outside the roots and compares the bytes of files that share a name. The first error ends the
 * work with no partial result.
 */
#include "content/native_registry/build_outputs.hpp"

#include <fmt/format.h>

#include <map>
#include <system_error>

#include "base/files.hpp"
#include "base/text.hpp"
#include "content/native_mods/build_log.hpp"

namespace varneth::native_registry {

namespace fs = std::filesystem;

namespace {

// Compares whole path components, so /x/target is a start of /x/target/a but not of /x/target-old.
// No links or ".." are resolved here; both paths must already be canonical for the answer to mean
// containment on disk.
bool starts_with_path(fs::path const& path, fs::path const& root) {
    auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end();
}

bool inside_any(fs::path const& path, std::vector<fs::path> const& roots) {
    return std::ranges::any_of(roots, [&](auto const& root) { return starts_with_path(path, root); });
}

}  // namespace

bool is_shared_library_name(fs::path const& path) {
    auto name = base::utf8_lossy(path.filename().string());
    return name.ends_with(".so") || name.ends_with(".dll") || name.ends_with(".dylib") ||
           name.find(".so.") != std::string::npos;
}

Result<std::vector<std::pair<std::string, fs::path>>> collect_native_runtime_outputs(
    native_mods::BuildMessages const& messages, std::set<std::string> const& providers,
    fs::path const& target_folder) {
    std::vector<fs::path> roots;
    for (auto const& root : {target_folder, native_mods::launcher_home_canonical() / "cargo"}) {
        std::error_code error;
        // A root that does not exist yet is left out, since canonical would fail on it. With no
        // roots left, any artifact candidate is refused below and any search folder is passed
        // over.
        if (!fs::exists(root, error)) {
            continue;
        }
        auto canonical = fs::canonical(root, error);
        if (error) {
            return fail(error.message());
        }
        roots.push_back(std::move(canonical));
    }

    std::vector<fs::path> candidates;
    for (auto const& artifact : messages.artifacts) {
        if (!providers.contains(artifact.package_id)) {
            continue;
        }
        for (auto const& file : artifact.filenames) {
            // Artifacts are filtered by name before any file access, so a listed static library
            // need not exist.
            if (is_shared_library_name(file)) {
                candidates.push_back(file);
            }
        }
    }
    for (auto const& script : messages.build_scripts) {
        if (!providers.contains(script.package_id)) {
            continue;
        }
        for (auto const& entry : script.linked_paths) {
            auto equals = entry.find('=');
            // An entry is either "kind=folder" or a bare folder, which counts as native. For
            // "native=/x/out" the kind is "native" and the folder is /x/out; only the first '='
            // splits, so a folder name may contain more of them.
            auto kind = equals == std::string::npos ? std::string("native") : entry.substr(0, equals);
            auto folder = fs::path(equals == std::string::npos ? entry : entry.substr(equals + 1));
            if (!folder.is_absolute()) {
                return fail("Native dependency emitted relative library search path {}", folder.string());
            }
            std::error_code error;
            auto canonical = fs::canonical(folder, error);
            if (error) {
                return fail("{}: {}", folder.string(), error.message());
            }
            // A system folder (a library the machine provides) is not the build's to ship.
            if (!inside_any(canonical, roots)) {
                continue;
            }
            // This comes after the root check, so a framework folder of the system is passed over
            // and only one inside the build is refused.
            if (kind == "framework") {
                return fail("Bundled framework output {} is not supported by native mod packaging", folder.string());
            }
            fs::directory_iterator it(canonical, error);
            if (error) {
                return fail(error.message());
            }
            for (fs::directory_iterator end; it != end; it.increment(error)) {
                if (error) {
                    return fail(error.message());
                }
                if (is_shared_library_name(it->path())) {
                    candidates.push_back(it->path());
                }
            }
            // A failed increment turns the iterator into the end iterator and so leaves the loop;
            // without this check a half-read folder would pass as complete.
            if (error) {
                return fail(error.message());
            }
        }
    }

    std::map<std::string, fs::path> outputs;
    for (auto const& candidate : candidates) {
        std::error_code error;
        // A file in an accepted folder can itself be a link that leads out of the roots, so each
        // candidate is resolved on its own. The canonical path serves this check only; the result
        // keeps the candidate's path.
        auto canonical = fs::canonical(candidate, error);
        if (error) {
            return fail(error.message());
        }
        if (!inside_any(canonical, roots)) {
            return fail("Native output {} escapes the managed build", candidate.string());
        }
        if (!candidate.has_filename()) {
            return fail(std::string("Native output has no filename"));
        }
        auto name = base::utf8_lossy(candidate.filename().string());
        auto found = outputs.find(name);
        if (found == outputs.end()) {
            // The first path wins, and artifacts were queued before script folders. A later file
            // of the same name is only compared with it and then dropped.
            outputs.emplace(name, candidate);
            continue;
        }
        auto first = base::read_whole_file(found->second, UINT64_MAX);
        if (!first) {
            return fail(first.error());
        }
        auto second = base::read_whole_file(candidate, UINT64_MAX);
        if (!second) {
            return fail(second.error());
        }
        if (*first != *second) {
            return fail("Conflicting native runtime outputs named {}", name);
        }
    }
    return std::vector<std::pair<std::string, fs::path>>(outputs.begin(), outputs.end());
}

}  // namespace varneth::native_registry
