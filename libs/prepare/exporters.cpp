/*
 * Finds or builds the compiled exporter classes for a source root. classes() computes the key,
 * then tries the shipped folder, then the cache, and compiles only when valid() refuses both. A
 * build happens in a private folder next to the cache: both sides are compiled and verified on the
 * pool, outputs() hashes the class files into the manifest, and a rename puts the finished folder
 * under its key. key() and outputs() both list files through files(), so they share its order and
 * its handling of links.
 */
#include "prepare/exporters.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/text.hpp"
#include "prepare/files.hpp"
#include "prepare/pool.hpp"
#include "prepare/run.hpp"

namespace varneth::prepare::exporters {

namespace {

// These are the entry points passed to javac; the helpers they use are found through -sourcepath.
// key() does not hash the arrays themselves, only the rules text that spells them out.
// PrepareWorker stands in both lists because each side is validated by its own compiled copy.
constexpr std::array<std::string_view, 16> k_server_mains = {
    "VanillaHeightmapOracle",        "VanillaBlockLandingOracle",     "VanillaEntityAttributeOracle",
    "VanillaPlayerHealthOracle",     "VanillaDamageSourceOracle",     "VanillaCollisionOracle",
    "VanillaFaceVisibilityOracle",   "VanillaGameplayFactsExporter",  "VanillaEntityTypesExporter",
    "VanillaBlockBehaviourExporter", "VanillaDataFixTablesExporter",  "VanillaCommandParseOracle",
    "VanillaCreativeTabsExporter",   "VanillaSimpleBlockOracle",      "VanillaStructureBlockExporter",
    "PrepareWorker"};
constexpr std::array<std::string_view, 4> k_client_mains = {"VanillaBlockStateBindingOracle",
                                                            "VanillaEntityModelExporter", "VanillaMobDataExporter",
                                                            "PrepareWorker"};

// The version's own copy of the bundle rules; when it is missing, the launcher's
// carried text below stands in. Change the carried text with any change of the
// settings, the side lists or the compiler and verifier arguments, so bundles built
// under older rules stop matching.
constexpr std::string_view k_rules_file = "crates/varneth-prepare/src/exporters.rs";
constexpr std::string_view k_carried_rules =
    "exporter bundle rules 1\n"
    "settings: exporters-v1 --release -proc:none -encoding UTF-8\n"
    "server: VanillaHeightmapOracle VanillaBlockLandingOracle VanillaEntityAttributeOracle "
    "VanillaPlayerHealthOracle VanillaDamageSourceOracle VanillaCollisionOracle VanillaFaceVisibilityOracle "
    "VanillaGameplayFactsExporter VanillaEntityTypesExporter VanillaBlockBehaviourExporter "
    "VanillaDataFixTablesExporter VanillaCommandParseOracle VanillaCreativeTabsExporter VanillaSimpleBlockOracle "
    "VanillaStructureBlockExporter PrepareWorker\n"
    "client: VanillaBlockStateBindingOracle VanillaEntityModelExporter VanillaMobDataExporter PrepareWorker\n"
    "javac: -encoding UTF-8 -cp {classpath} -sourcepath mods/varneth/src/test/java -d {side} {mains}\n"
    "verify: -Xverify:all -cp {side}:{classpath} dev.varnethlab.parity.PrepareWorker validate {side}\n";

using FolderId = std::pair<dev_t, ino_t>;

// Walks depth first, with ancestors holding the device and inode of each folder from the top down
// to the current one. Since it is a path and not a list of everything seen, two links to one
// folder are both followed and its files listed twice; only a link back up its own path is an
// error.
Result<void> collect(fs::path const& folder, std::vector<FolderId>& ancestors, std::vector<fs::path>& out) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return fail(path_error_text(folder, error));
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return fail(error.message());
        }
        fs::path path = it->path();
        struct stat info {};
        // stat follows links, so a linked folder is entered like a real one. An entry that cannot
        // be examined, such as a dangling link, is listed as a file.
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            FolderId id{info.st_dev, info.st_ino};
            if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
                return fail("{}: symbolic link loop", path.string());
            }
            ancestors.push_back(id);
            auto nested = collect(path, ancestors, out);
            // Popped before the nested result is checked, so the stack matches the current folder
            // on failure too.
            ancestors.pop_back();
            TRY(std::move(nested));
        } else {
            out.push_back(std::move(path));
        }
    }
    // A failed increment turns the iterator into the end iterator, which ends the loop. Without
    // this check a half-read folder would pass as a complete listing.
    if (error) {
        return fail(error.message());
    }
    return {};
}

// Drops each carriage return, not just those before a line feed, so a CRLF checkout gives the same
// key as an LF one.
std::string without_carriage_returns(std::string bytes) {
    std::erase(bytes, '\r');
    return bytes;
}

std::string slash_name(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Feeds name, NUL, length, NUL, content. The length, taken after carriage returns are removed,
// marks where one file ends, so bytes moved from one file to the next change the key.
Result<void> hash_source(base::Hasher& hasher, fs::path const& root, fs::path const& file) {
    auto bytes = without_carriage_returns(TRY(base::read_whole_file(file)));
    auto name = slash_name(TRY(relative_slash_path(file, root)));
    hasher.update(name);
    // The explicit length matters: built from the literal alone, the view would end at the NUL and
    // add nothing.
    hasher.update(std::string_view("\0", 1));
    hasher.update(std::to_string(bytes.size()));
    hasher.update(std::string_view("\0", 1));
    hasher.update(bytes);
    return {};
}

Result<void> remove_folder(fs::path const& folder) {
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) {
        return fail(error.message());
    }
    return {};
}

// Owns nothing: mains views a constant array and classpath points at a string in the
// PrepareContext, which must outlive it.
struct Side {
    std::string_view name;
    std::span<std::string_view const> mains;
    std::string const* classpath;
};

// Runs on a pool thread for each side at once. The sides share run and build but write to their
// own class folder and log. The returned true carries no information; failures travel in the
// Result.
Result<bool> compile_side(PrepareContext& run, java::Jdk const& kit, fs::path const& build, Side const& side) {
    run.log(fmt::format("Compiling {} exporters (shared helpers once)", side.name));
    auto start = std::chrono::steady_clock::now();
    fs::path classes_folder = build / side.name;
    TRY(base::create_folders(classes_folder));
    auto log = TRY(create_file(build / fmt::format("{}.log", side.name)));
    std::vector<std::string> arguments = {"-encoding",
                                          "UTF-8",
                                          "-cp",
                                          *side.classpath,
                                          "-sourcepath",
                                          display_text(run.root / "mods/varneth/src/test/java"),
                                          "-d",
                                          display_text(classes_folder)};
    for (auto main : side.mains) {
        arguments.push_back(display_text(run.parity_source_path(fmt::format("{}.java", main))));
    }
    TRY(kit.javac(run.java_major, arguments, log.get(), run.run_limits));
    // Loads the fresh classes with full bytecode verification, in the same log as javac. The class
    // folder comes first on the classpath, so PrepareWorker is the copy just compiled.
    TRY(run.jdk.java({"-Xverify:all", "-cp", fmt::format("{}:{}", display_text(classes_folder), *side.classpath),
                      "dev.varnethlab.parity.PrepareWorker", "validate", display_text(classes_folder)},
                     run.local, log.get(), run.run_limits));
    run.log(fmt::format("Compiled {} exporters{}", side.name, elapsed_suffix(start)));
    return true;
}

}  // namespace

Result<std::vector<fs::path>> files(fs::path const& folder) {
    std::vector<FolderId> ancestors;
    struct stat info {};
    // The top folder goes on the stack too, so a link leading straight back to it is caught. If
    // stat fails, collect reports the problem when it tries to list the folder.
    if (::stat(folder.c_str(), &info) == 0) {
        ancestors.emplace_back(info.st_dev, info.st_ino);
    }
    std::vector<fs::path> out;
    TRY(collect(folder, ancestors, out));
    std::sort(out.begin(), out.end());
    return out;
}

Result<std::string> key(fs::path const& root) {
    base::Hasher hasher(base::DigestKind::Sha256);
    hasher.update(k_settings);
    auto rules = base::read_whole_file(root / k_rules_file);
    // Rules that cannot be read or are not valid UTF-8 count as missing, and the carried text is
    // hashed instead.
    if (rules && base::is_valid_utf8(*rules)) {
        hasher.update(without_carriage_returns(std::move(*rules)));
    } else {
        hasher.update(without_carriage_returns(std::string(k_carried_rules)));
    }
    auto sources = TRY(files(root / k_parity));
    keep_java_sources(sources);
    // Added after the sorted sources, so the research lock is hashed last. The order is part of
    // the key.
    sources.push_back(root / "research-lock.json");
    for (auto const& file : sources) {
        TRY(hash_source(hasher, root, file));
    }
    return hasher.finish_hex();
}

// Skips whatever is not a .class file, so the logs and the manifest do not count. That lets the
// same function describe a build before its manifest exists and check a bundle afterwards.
Result<pyjson::Value> outputs(fs::path const& bundle) {
    auto found = pyjson::Value::object();
    for (auto const& path : TRY(files(bundle))) {
        if (path.extension() != ".class") {
            continue;
        }
        auto name = slash_name(TRY(relative_slash_path(path, bundle)));
        if (!name.starts_with("server/dev/varnethlab/parity/") && !name.starts_with("client/dev/varnethlab/parity/")) {
            return fail("Non-Varneth class in exporter bundle: {}", name);
        }
        found.insert(std::move(name), pyjson::Value::string(TRY(hash_file(path, "sha256"))));
    }
    return found;
}

// Every problem, from an unreadable manifest to a stray class, answers false rather than an error,
// so the caller moves on to the next candidate or rebuilds. The class files are hashed again on
// each call.
bool valid(fs::path const& folder, std::string_view key) {
    auto manifest = read_json_file(folder / "manifest.json");
    if (!manifest) {
        return false;
    }
    auto const* recorded_key = manifest->get("key");
    if (recorded_key == nullptr || recorded_key->as_str() == nullptr || *recorded_key->as_str() != key) {
        return false;
    }
    auto found = outputs(folder);
    // A manifest listing no classes would equal an empty folder, so emptiness is refused
    // separately.
    if (!found || found->as_object()->empty()) {
        return false;
    }
    auto const* recorded = manifest->get("classes");
    return recorded != nullptr && *recorded == *found;
}

bool available(fs::path const& root) {
    auto bundle_key = key(root);
    return bundle_key && valid(root / "exporters", *bundle_key);
}

Result<fs::path> classes(PrepareContext& run) {
    auto bundle_key = TRY(key(run.root));
    fs::path shipped = run.root / "exporters";
    if (valid(shipped, bundle_key)) {
        return shipped;
    }
    fs::path cache = run.local / "exporters" / bundle_key;
    if (valid(cache, bundle_key)) {
        return cache;
    }
    // The process id keeps two processes from building in one folder, and sharing a parent with
    // the cache allows the final rename. A leftover under the same name is removed first;
    // symlink_status also notices a dangling link there.
    fs::path build = run.local / "exporters" / fmt::format(".{}-{}", bundle_key, ::getpid());
    std::error_code error;
    if (fs::symlink_status(build, error).type() != fs::file_type::not_found) {
        TRY(remove_folder(build));
    }
    TRY(base::create_folders(build));

    // A compiler is looked for only here, so a run with a usable bundle needs no JDK.
    auto kit = TRY(java::find(run.java_major, {run.jdk.home()}, run.jdk_search));
    std::vector<Side> sides = {{"server", k_server_mains, &run.server_classpath},
                               {"client", k_client_mains, &run.client_classpath}};
    // A failure on either side returns here, before anything stands under the bundle's key.
    TRY(pool::map(sides, [&](Side const& side) { return compile_side(run, kit, build, side); }));

    auto manifest = pyjson::Value::object();
    manifest.insert("key", pyjson::Value::string(bundle_key));
    manifest.insert("classes", TRY(outputs(build)));
    TRY(write_json_file(build / "manifest.json", manifest));

    // Another process may have published the same key during the compile. Its bundle is used and
    // this build dropped.
    if (valid(cache, bundle_key)) {
        TRY(remove_folder(build));
        return cache;
    }
    // Whatever still stands here failed valid(). It has to go first, because a rename cannot
    // replace a folder that has content.
    if (fs::symlink_status(cache, error).type() != fs::file_type::not_found) {
        TRY(remove_folder(cache));
    }
    fs::rename(build, cache, error);
    if (error) {
        return fail(error.message());
    }
    return cache;
}

}  // namespace varneth::prepare::exporters
