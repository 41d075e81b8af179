/*
 * Finds native mod projects on disk and writes the Cargo.lock of one of them. Finding goes from a
 * single folder's check, through a listing that applies it to a folder or its direct children, to
 * a form that treats an empty list as a failure. Locking checks the project first, copies its
 * crate graph without code into a temporary folder, runs Cargo there, parses the lock that comes
 * out and only then renames it into the project. A failure before that rename leaves the project's
 * old lock in place. The command that locks must create the native folder first, since the
 * temporary copy goes inside it.
 */
#include "content/native_projects/native_projects.hpp"

#include "content/native_mods/native_mod_folders.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/random.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "content/native_registry/cargo_lock.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"
#include "content/native_toolchain/toolchain_env.hpp"
#include "mod_package/manifest/manifest.hpp"
#include "mod_package/native/inert_graph.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

namespace {

// Entries of the layout native mods had before Cargo projects.
constexpr std::string_view k_old_layout[] = {"varneth-native.json", "varneth-mixin.toml", "native", "rust"};

// Looks at the entry itself and does not follow links, so a symbolic link to a manifest doesn't
// count as one. A missing or unreadable entry gives false instead of throwing.
bool is_regular(fs::path const& path) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(path, error));
}

// Removes the folder with what it holds when the step ends, however it ends.
struct RemovedAtEnd {
    fs::path folder;
    // The error code overload keeps the destructor from throwing, which would end the program if
    // another exception were under way. A folder that was never created is no error.
    ~RemovedAtEnd() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// A toolchain that is already installed is returned without touching the lock, so locking a
// project then doesn't wait for a running build. Only an install has to wait.
Result<native_toolchain::RustToolchain> toolchain() {
    if (auto installed = native_toolchain::installed_rust_toolchain()) {
        return *installed;
    }
    // Every install assembles the toolchain in the same staging folder: this one waits
    // for the build lock, as a build's and `rust install`'s do, and says so in the log.
    auto lock = TRY(native_mods::wait_for_native_build_lock([](native_mods::NativeBuildProgress const& event) {
        // A log line that can't be written doesn't end the wait.
        best_effort(native_mods::append_native_build_log(native_mods::build_step_text(event)));
    }));
    return native_toolchain::ensure_pinned_toolchain();
}

// Writes the text to a new file and renames it over Cargo.lock, so a reader finds either the old
// lock or the whole new one.
Result<void> replace_lock(fs::path const& project, std::string_view text) {
    // Placed in the project itself because a rename can't cross file systems.
    auto temporary = project / (".tmp" + TRY(base::random_name(6)));
    {
        auto file = TRY(base::create_new_file(temporary, 0644));
        // Synced before the rename, so that a crash can't leave the name Cargo.lock on a file
        // whose text never reached the disk.
        auto written = base::write_all_and_sync(file.get(), text, temporary);
        if (!written) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return written;
        }
    }
    std::error_code error;
    fs::rename(temporary, project / "Cargo.lock", error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return fail("failed to persist temporary file: {}", error.message());
    }
    return {};
}

}  // namespace

// Three cases give nothing instead of an error: no varneth-mod.toml, no native section, and no
// Cargo.toml. A manifest that can't be parsed is an error even if the mod may not be native, since
// that can't be known.
Result<std::optional<NativeProject>> read_native_project(fs::path const& folder) {
    auto manifest_path = folder / "varneth-mod.toml";
    if (!is_regular(manifest_path)) {
        return std::nullopt;
    }
    auto text = TRY(base::read_whole_file(manifest_path));
    auto manifest = mod_package::manifest::manifest_from_text(text);
    if (!manifest) {
        // The reader's own printed form: where in the file, with the line and a caret.
        auto printed = manifest.error().printed();
        if (printed.ends_with('\n')) printed.pop_back();
        return fail("{}: {}", manifest_path.string(), printed);
    }
    // Comes before the old layout check, so a mod without native code may hold a folder called
    // "native" or "rust".
    if (!manifest->native) {
        return std::nullopt;
    }
    for (auto name : k_old_layout) {
        std::error_code error;
        // Links are not followed, so even a dangling link under one of these names counts as
        // present.
        if (fs::exists(fs::symlink_status(folder / name, error))) {
            return fail("{}: unsupported package path {}", folder.string(), name);
        }
    }
    if (auto refused = native_mods::native_state_refusal(*manifest)) {
        return fail(std::move(*refused));
    }
    // Checked after the refusals: an old-layout mod, which may have no Cargo.toml, gets its error
    // and isn't silently passed over.
    if (!is_regular(folder / "Cargo.toml")) {
        return std::nullopt;
    }
    return NativeProject{manifest->id, folder};
}

Result<std::vector<NativeProject>> list_native_projects(fs::path const& folder) {
    struct stat info;
    // Follows links. Any failure of the call, not just a missing folder, counts as holding no
    // projects.
    if (::stat(folder.c_str(), &info) != 0) {
        return std::vector<NativeProject>();
    }
    // A folder that is itself a project ends the search, so projects nested in it are not listed.
    if (auto project = TRY(read_native_project(folder))) {
        return std::vector<NativeProject>{std::move(*project)};
    }
    std::vector<fs::path> entries;
    std::error_code error;
    // Both opening and stepping report through `error`, which is tested before the iterator is
    // used again and turned into a failure after the loop. A list cut short is therefore never
    // returned as complete.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    if (error) {
        return fail("Could not read {}: {}", folder.string(), error.message());
    }
    // Directory order is unspecified; sorting fixes both the list and which bad project is
    // reported first.
    std::sort(entries.begin(), entries.end());
    std::vector<NativeProject> projects;
    for (auto const& entry : entries) {
        // Follows links, so a link to a mod folder is taken as one. Loose files are skipped.
        if (!fs::is_directory(entry, error)) {
            continue;
        }
        // One refused project fails the whole listing.
        if (auto project = TRY(read_native_project(entry))) {
            projects.push_back(std::move(*project));
        }
    }
    return projects;
}

Result<std::vector<NativeProject>> native_mod_folders(fs::path const& path) {
    auto projects = TRY(list_native_projects(path));
    if (projects.empty()) {
        return fail("{} holds no native mod ({} and Cargo.toml).", path.string(), "varneth-mod.toml");
    }
    return projects;
}

Result<std::string> read_lock_file(fs::path const& folder) {
    auto path = folder / "Cargo.lock";
    auto text = base::read_whole_file(path);
    if (!text) {
        // The path is added only when the reader's message doesn't already begin with it, so it
        // never appears twice.
        return fail(text.error().starts_with(path.string()) ? text.error()
                                                            : fmt::format("{}: {}", path.string(), text.error()));
    }
    return text;
}

Result<void> pin_registry_dependencies(NativeProject const& project, bool update) {
    // The manifest's refusals ([patch], [replace], .cargo/config) come before anything
    // is created or downloaded, in the words every other native road uses.
    if (auto manifest = native_mods::load_mod_manifest(project.name, project.folder); !manifest) {
        return fail(native_mods::cargo_manifest_error_text(manifest.error()));
    }
    std::error_code error;
    // Without following links, even a dangling Cargo.lock link counts as an existing lock.
    if (fs::exists(fs::symlink_status(project.folder / "Cargo.lock", error)) && !update) {
        return fail("Cargo.lock already exists; use --update-lock to replace its pins explicitly");
    }
    // Declared before the copy is written, so every return from here on removes it, including a
    // copy that failed halfway.
    RemovedAtEnd copy{native_mods::native_folder() / (".tmp" + TRY(base::random_name(6)))};
    // Done before the toolchain is looked for, so a refused dependency path costs no download.
    TRY(mod_package::native::write_inert_crate_graph(project.folder, copy.folder));
    auto rust = TRY(toolchain());
    TRY(native_mods::run_build_command(native_toolchain::cargo_command(rust, copy.folder, "generate-lockfile"),
                                       "Resolving registry dependency pins"));
    auto lock = TRY(read_lock_file(copy.folder));
    // Checked as every registry build checks a lock, so a project never gets pins (a
    // git source, a dangling reference) that its build would refuse.
    TRY(native_registry::parse_cargo_lock(lock));
    // Writes the very text that was parsed, not a second reading of the file.
    return replace_lock(project.folder, lock);
}

Result<void> native_lock_command(fs::path const& path, bool update) {
    auto projects = TRY(native_mod_folders(path));
    if (projects.size() != 1) {
        return fail("native-lock requires one mod folder");
    }
    // Created only after the count is known, so a refused command leaves no folder behind.
    TRY(base::create_folders(native_mods::native_folder(), FailureText::ReasonOnly));
    return pin_registry_dependencies(projects.front(), update);
}

}  // namespace varneth::native_projects
