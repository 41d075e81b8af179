/*
 * Turns a game program into an installed version and points an instance at it. `import_build`
 * reads and checks the program, settles the base, and takes the SHA-256 digest that decides
 * whether the program is already installed. Under the publication gate it then either finds that
 * version or has `stage_import` copy the base, add the program and its record, and rename the
 * result into place. Preparing the version and switching the instance come after the gate is
 * released, and apply to a reused version as well.
 */
#include "content/native_imports/import_build.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "content/native_imports/copy_build.hpp"
#include "content/native_mods/game_program.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/versions.hpp"
#include "game/instances/installed_version.hpp"
#include "game/leases/folder_check.hpp"
#include "game/leases/publication_gate.hpp"
#include "game/versions/imported_builds.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/versions/version_tags.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::native_imports {

namespace fs = std::filesystem;

namespace {

// Tells apart the staging folders of one process; the process id in the name does the same between
// processes.
std::atomic<unsigned> g_staging_counter{0};

std::string today_local() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The date takes 10 characters and a terminating zero, as in "2026-03-09", so 16 bytes hold
    // it.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// The instance's own version, unless it only falls back to a developer build: such a
// build becomes a base by explicit choice alone.
std::optional<std::string> candidate_base(instances::Instance const& instance) {
    auto plays = instances::installed_version_for_instance(instance);
    if (!plays) {
        return std::nullopt;
    }
    // An instance that names a developer build in its own `version` passes this test, since that
    // is a choice; one with no version set does not.
    if (!instance.version && plays->starts_with("developer-")) {
        return std::nullopt;
    }
    return *plays;
}

// Tries three sources in order: the requested base, the instance's own version, then the first
// release or Nightly in the order of `installed`. Only the last two may be passed over silently.
Result<std::string> choose_base(std::optional<std::string> const& requested, instances::Instance const& instance,
                                std::vector<std::string> const& installed) {
    auto acceptable = [&](std::string const& name) { return versions::is_known_build_id(installed, name); };
    if (requested) {
        // A requested base that does not qualify is an error and never falls through to another
        // one, so the caller does not get game files it did not ask for.
        if (!acceptable(*requested)) {
            return fail(i18n::tr_with("{version} is not an installed base. Choose an installed release, Nightly or local "
                                "unsigned developer build.",
                                {{"version", *requested}}));
        }
        return *requested;
    }
    if (auto candidate = candidate_base(instance); candidate && acceptable(*candidate)) {
        return *candidate;
    }
    // Developer builds are not picked here, even when nothing else is installed; the call then
    // ends in the error below.
    for (auto const& name : installed) {
        if (versions::is_release_tag(name) || name.starts_with("nightly-")) {
            return name;
        }
    }
    return fail(std::string(i18n::tr("Install a release or Nightly, or explicitly select a local unsigned developer base "
                               "first: an imported build reuses its game files.")));
}

// The first installed import of this very program: the name carries the digest's first
// seven digits, and the record the whole digest, so a program that merely shares the
// prefix is imported as its own version.
std::optional<std::string> find_reusable(fs::path const& versions_folder, std::string const& digest) {
    auto suffix = fmt::format("-{}", digest.substr(0, 7));
    std::error_code error;
    // A versions folder that cannot be opened, or does not exist yet, gives an iterator equal to
    // `end`, so the answer is "nothing to reuse" and not an error.
    for (fs::directory_iterator it(versions_folder, error), end; !error && it != end; it.increment(error)) {
        auto name = it->path().filename().string();
        // For a digest starting "ab12cd3", "imported-2020-01-02-ab12cd3" passes the name tests
        // whatever its date. The marker then rules out an unfinished folder, and the full digest a
        // different program with the same prefix.
        if (name.size() > 8 && name.starts_with("imported-") && name.ends_with(suffix) &&
            fs::exists(it->path() / ".installed", error) &&
            base::read_text_member(it->path() / "imported.json", "sha256") == digest) {
            return name;
        }
        error.clear();
    }
    return std::nullopt;
}

// Completes a staging folder that already holds the base's files. The marker is written last and
// the rename follows it, so a folder seen under its final name already counts as installed.
Result<void> write_imported_version(fs::path const& staging, fs::path const& target, std::string const& base,
                                    std::string const& file, std::string const& digest, std::string_view program) {
    // The ordered type keeps the members as listed; the plain `json` type would sort them by key.
    nlohmann::ordered_json record{{"base", base}, {"file", file}, {"sha256", digest}};
    TRY(base::write_file_atomic(staging / "imported.json", record.dump()));
    TRY(base::write_file_atomic(staging / versions::k_game_program_name, program, {.mode = 0755}));
    // A clean-up holding one of the game's own folders copied in must finish before the
    // version counts as installed.
    TRY(leases::storage_roots_report(staging));
    TRY(base::write_file_atomic(staging / ".installed", ""));
    std::error_code error;
    // Staging lies inside the versions folder, so this moves a name and copies no data. A
    // non-empty folder already standing at `target` makes it fail, and that folder is left as it
    // was.
    fs::rename(staging, target, error);
    if (error) {
        return fail("{}: {}", target.string(), error.message());
    }
    return {};
}

// Gone already is the normal case after the rename; a folder that stays is left quietly.
void remove_staging(fs::path const& staging) {
    // Up to five tries with a quarter of a second after each failed one, so a folder that will not
    // go delays the caller by about 1.25 seconds. `symlink_status` looks at the path itself and
    // does not follow a link.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::error_code error;
        fs::remove_all(staging, error);
        if (!fs::exists(fs::symlink_status(staging, error))) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

// The caller must hold the publication gate. The staging name joins id, process id and counter, as
// in "imported-2026-03-09-ab12cd3-4711-0".
Result<std::string> stage_import(fs::path const& versions_folder, std::string const& id, std::string const& base,
                                 std::string const& file, std::string const& digest, std::string_view program) {
    auto staging = versions_folder / ".importing" /
                   fmt::format("{}-{}-{}", id, ::getpid(), g_staging_counter.fetch_add(1));
    // The steps run in a lambda called at once, so that a failing `TRY` leaves only the lambda and
    // `remove_staging` below runs on success and failure alike.
    auto staged = [&]() -> Result<void> {
        TRY(base::create_folders(staging));
        TRY(copy_build_folder(versions::version_dir(base), staging, false, false));
        return write_imported_version(staging, versions_folder / id, base, file, digest, program);
    }();
    remove_staging(staging);
    if (!staged) {
        return fail(i18n::tr_with("Could not import the build: {error}", {{"error", staged.error()}}));
    }
    return id;
}

}  // namespace

Result<std::string> import_build(fs::path const& path, std::optional<std::string> const& requested,
                                 instances::Instance const& instance) {
    auto file = native_mods::program_display_name(path);
    auto program = TRY(versions::read_game_program(path, file));
    if (!native_mods::is_game_program(program)) {
        return fail(i18n::tr_with("{file} is not a Varneth game for this computer.", {{"file", file}}));
    }
    auto installed = versions::installed_versions();
    // The base is settled before the search for an existing import, so a call without an
    // acceptable base is refused even if the program is already installed.
    auto base = TRY(choose_base(requested, instance, installed));
    auto digest = base::digest_hex(base::DigestKind::Sha256, program);
    auto versions_folder = versions::versions_dir();

    std::string id;
    {
        // One hold covers both the search and the staging. If the gate were released in between,
        // two launchers could both find nothing and both import the same program.
        auto gate = TRY(leases::acquire_publication_gate(data_location::launcher_home()));
        if (auto reused = find_reusable(versions_folder, digest)) {
            id = *reused;
        } else {
            id = TRY(stage_import(versions_folder, fmt::format("imported-{}-{}", today_local(), digest.substr(0, 7)), base, file,
                                  digest, program));
        }
    }

    // This can only trip on a reused version, as a new one was just recorded with the requested
    // base. It comes before the instance is changed, so a refusal leaves the instance on its old
    // version.
    if (auto recorded = versions::read_imported_version(id); recorded && requested && recorded->base != *requested) {
        return fail("{} is this program already, on the game files of {}: remove it to import it on {}.", id,
                    recorded->base, *requested);
    }
    versions::prepare_after_install(id, settings::load_settings().minecraft_dir);
    auto identity = TRY(instances::instance_identity(instance.id));
    // False means that the instance is gone. The imported version stays installed in that case and
    // is found again by the next import.
    if (!TRY(instances::set_instance_version(identity, id))) {
        return fail(i18n::tr_with("Instance {instance} is no longer available.", {{"instance", instance.name}}));
    }
    return id;
}

}  // namespace varneth::native_imports
