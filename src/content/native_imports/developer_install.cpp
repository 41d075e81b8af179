/*
 * Installs a game built from a developer's checkout as a version of its own, named after the
 * digest of its package. The checkout must have no uncommitted changes to tracked files; its
 * commit and source archive are taken first, then the checkout's own packager fills a temporary
 * folder inside the versions folder. Commit and source are added before the package is hashed, so
 * they count towards the version's name. The finished folder is then renamed into place, or
 * dropped when that name is already there.
 */
#include "content/native_imports/developer_install.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/random.hpp"
#include "base/text.hpp"
#include "content/native_mods/game_program.hpp"
#include "game/leases/folder_check.hpp"
#include "game/leases/publication_gate.hpp"
#include "game/versions/installed_versions.hpp"
#include "prepare/exporters.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_imports {

namespace fs = std::filesystem;

namespace {

// A result means only that git ran; callers must still look at its exit status.
Result<base::CapturedRun> git(fs::path const& checkout, std::vector<std::string> args) {
    return base::run_capture({.program = "git", .args = std::move(args), .cwd = checkout});
}

}  // namespace

// The source comes from the HEAD commit, not from the working files. The check for changes in
// between ties the two together: without it, the recorded source could differ from what gets
// built.
Result<DeveloperSnapshot> snapshot_developer_checkout(fs::path const& checkout) {
    auto head = TRY(git(checkout, {"rev-parse", "HEAD"}));
    if (!head.status.succeeded()) {
        return fail(std::string(i18n::tr("The developer checkout has no HEAD commit.")));
    }
    if (!base::is_valid_utf8(head.stdout_text)) {
        return fail("git rev-parse HEAD: the output is not UTF-8");
    }
    // Porcelain output has a line for each change, so empty output means no changes. Untracked
    // files are let through; they aren't in the archive either.
    auto status = TRY(git(checkout, {"status", "--porcelain", "--untracked-files=no"}));
    if (!status.status.succeeded() || !status.stdout_text.empty()) {
        return fail(std::string(i18n::tr(
            "The developer checkout has dirty tracked inputs. Commit your changes first, then rebuild the game and "
            "retry.")));
    }
    // Line endings are fixed here so that the user's git settings don't alter the archive's bytes,
    // which are part of the digest that names the version.
    auto archive = TRY(git(checkout, {"-c", "core.autocrlf=false", "-c", "core.eol=lf", "archive", "--format=tar",
                                      "HEAD"}));
    if (!archive.status.succeeded()) {
        return fail(std::string(i18n::tr("Could not snapshot the developer checkout's committed source.")));
    }
    // git ends the hash with a line break, which must not get into the recorded revision.
    return DeveloperSnapshot{std::string(base::trim_white_space(head.stdout_text)), std::move(archive.stdout_text)};
}

namespace {

// Gathers every missing input before failing, so one message lists them all. The companion
// programs and the wasm library are looked for beside the game program, the exporters' manifest in
// the checkout.
Result<void> check_packaging_inputs(fs::path const& checkout, fs::path const& program) {
    auto beside = program.parent_path();
    std::vector<std::string> missing;
    for (auto name : {"varneth-ctl", "varneth-prepare", "varneth-server"}) {
        if (!base::is_regular_file_at(beside / name)) missing.emplace_back(name);
    }
    if (!base::is_regular_file_at(checkout / "exporters" / "manifest.json")) missing.emplace_back("exporters/manifest.json");
    auto wasm = beside / "varneth-wasm-std.wasm";
    bool wasm_missing = !base::is_regular_file_at(wasm);
    if (wasm_missing) missing.emplace_back("varneth-wasm-std.wasm");
    if (missing.empty()) {
        return {};
    }
    auto text = i18n::tr_with(
        "Missing developer packaging inputs: {files}. Build companions with cargo build -p varneth-client-lib --bin "
        "varneth-ctl -p varneth-prepare -p varneth-server. Run varneth-prepare compile-exporters --root CHECKOUT, "
        "then copy its server, client and manifest.json into CHECKOUT/exporters/.",
        {{"files", fmt::format("{}", fmt::join(missing, ", "))}});
    // The wasm library has a command of its own, which needs the exact output path, so its advice
    // is added only when it is missing.
    if (wasm_missing) {
        text += " " + i18n::tr_with("Generate the wasm standard library from the same checkout with cargo run "
                                    "--locked -p cargo-varneth-mod -- wasm-std {path}",
                                    {{"path", wasm.string()}});
    }
    return fail(std::move(text));
}

// "{path}: {system error}", the path as given, when it can't be resolved: the checkout
// and the program are both asked for, so the text says which one is missing.
Result<fs::path> resolved_path(fs::path const& path) {
    auto resolved = base::canonical_path(path);
    if (!resolved) {
        return fail(base::path_error(path, resolved.error()));
    }
    return *resolved;
}

// Writes eight bytes, lowest first, whatever the machine's byte order: 258 becomes 2, 1 and six
// zeros.
void feed_length(base::Hasher& hasher, std::uint64_t length) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
    hasher.update(std::span<std::uint8_t const>(bytes, 8));
}

// Clears the folder on every way out of the function that holds it. After a successful install the
// package has already been moved out, so only what is left around it goes.
struct RemovedAtEnd {
    fs::path folder;
    ~RemovedAtEnd() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

}  // namespace

// Feeds the tree into the caller's hasher without finishing it, so subfolders continue the same
// digest. Lengths go before names and contents to keep the boundaries clear: without them, "ab"
// then "c" would feed the same bytes as "a" then "bc".
Result<void> hash_developer_package(fs::path const& folder, base::Hasher& hasher) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    if (error) {
        return fail(error.message());
    }
    // Directory order isn't specified; without sorting, equal packages could get different names.
    std::sort(names.begin(), names.end());
    for (auto const& name : names) {
        if (!base::is_valid_utf8(name)) {
            return fail(std::string(i18n::tr("Developer package contains an invalid file name.")));
        }
        feed_length(hasher, name.size());
        hasher.update(name);
        auto path = folder / name;
        struct stat info;
        // Looks at the entry itself without following links, so a link ends in the refusal below.
        if (::lstat(path.c_str(), &info) != 0) {
            return fail(base::system_error_text(errno));
        }
        if (S_ISREG(info.st_mode)) {
            auto content = TRY(base::read_whole_file(path, UINT64_MAX));
            hasher.update("file");
            feed_length(hasher, content.size());
            hasher.update(content);
        } else if (S_ISDIR(info.st_mode)) {
            hasher.update("directory");
            TRY(hash_developer_package(path, hasher));
            // Marks where the folder closes. Without it, a folder "a" holding "b" would hash the
            // same as an empty "a" with "b" beside it.
            hasher.update("end");
        } else {
            return fail(std::string(i18n::tr("Developer package must contain only regular files and directories.")));
        }
    }
    return {};
}

Result<std::string> install_developer_build(fs::path const& checkout_given, fs::path const& program_given,
                                            bool trust_unsigned) {
    // Asked before anything else, as the packager started further down is the checkout's own code.
    if (!trust_unsigned) {
        return fail(std::string(i18n::tr("Developer installation runs the checkout's build code and an unsigned game "
                                         "with your rights. Pass --trust-unsigned only if you trust both.")));
    }
    auto checkout = TRY(resolved_path(checkout_given));
    auto program = TRY(resolved_path(program_given));
    if (program.filename() != "varneth-client" || !native_mods::check_game_program_file(program)) {
        return fail(std::string(i18n::tr("Choose a real varneth-client executable built for this computer.")));
    }
    TRY(check_packaging_inputs(checkout, program));
    auto snapshot = TRY(snapshot_developer_checkout(checkout));

    // Declared before the temporary folder and so destroyed after it: the cleanup runs while this
    // is still held.
    auto gate = TRY(leases::acquire_publication_gate(data_location::launcher_home()));
    auto versions_folder = versions::versions_dir();
    TRY(base::create_folders(versions_folder, FailureText::ReasonOnly));
    // Lies inside the versions folder so that the final rename stays within it and needn't copy.
    // The random part keeps two installs from sharing a folder.
    RemovedAtEnd temporary{versions_folder / (".developer-" + TRY(base::random_name(6)))};
    TRY(base::create_folders(temporary.folder, FailureText::ReasonOnly));
    auto package = temporary.folder / "package";

    auto packager = TRY(base::spawn({.program = "cargo",
                                     .args = {"run", "--locked", "-p", "xtask", "--", "package", program.string(),
                                              package.string()},
                                     .cwd = checkout},
                                    FailureText::ReasonOnly));
    auto ended = TRY(packager.wait());
    if (!ended.succeeded()) {
        return fail(std::string(i18n::tr("The checkout's release packager failed; no developer build was installed.")));
    }
    if (!prepare::exporters::available(package)) {
        return fail(std::string(i18n::tr("The packaged exporters are missing, changed or do not match the checkout "
                                         "sources. Recompile the exporters before installing.")));
    }
    // Both files must be written before hashing: two commits that package to the same program
    // still get different names.
    TRY(base::write_file_atomic(package / "developer.json", nlohmann::json{{"revision", snapshot.commit}}.dump(),
                                {.failure_text = FailureText::ReasonOnly}));
    TRY(base::write_file_atomic(package / "developer-source.tar", snapshot.source,
                                {.failure_text = FailureText::ReasonOnly}));

    base::Hasher hasher(base::DigestKind::Sha256);
    TRY(hash_developer_package(package, hasher));
    auto id = "developer-" + hasher.finish_hex();
    std::error_code error;
    // The name comes from the contents, so installing the same package again gives the existing
    // version's id and drops the new copy. A link of that name counts as present too.
    if (fs::exists(fs::symlink_status(versions_folder / id, error))) {
        return id;
    }
    TRY(leases::storage_roots_report(package));
    // Added after hashing, so the mark isn't part of the digest, and before the rename, so the
    // version has it from the moment it appears.
    TRY(base::write_file_atomic(package / ".installed", "", {.failure_text = FailureText::ReasonOnly}));
    fs::rename(package, versions_folder / id, error);
    if (error) {
        return fail(error.message());
    }
    return id;
}

}  // namespace varneth::native_imports
