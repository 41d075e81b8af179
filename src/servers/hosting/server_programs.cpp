/*
 * Answers whether the shared server programs and game files are in place, and sets them up from an
 * installed version. The questions look at the disk on each call, so they see the result of an
 * install at once. Installing first checks the version and, for a native build, its base, and only
 * then hands the copying to `install_server_programs`.
 */
#include "servers/hosting/server_programs.hpp"

#include <system_error>
#include <variant>

#include "base/files.hpp"
#include "base/text.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "prepare/research_lock.hpp"
#include "servers/server_runtime/server_runtime.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::hosting {

namespace fs = std::filesystem;

fs::path server_runtime_dir() {
    return data_location::launcher_home() / "server-runtime";
}

std::optional<fs::path> server_program_path() {
    auto program = server_runtime_dir() / "current" / "varneth-server";
    if (!base::is_regular_file_at(program)) {
        return std::nullopt;
    }
    return program;
}

std::optional<std::string> server_runtime_version() {
    // Resolving the link gives the release folder, whose last part is the version's name.
    auto resolved = base::canonical_path(server_runtime_dir() / "current");
    if (!resolved) {
        return std::nullopt;
    }
    return base::utf8_lossy(resolved->filename().string());
}

// One file stands for the whole set, and its path is fixed, so files prepared under another
// version folder don't count as ready.
bool server_game_files_ready() {
    return base::is_regular_file_at(server_runtime_dir() / "game-files" / "varneth-client" / "26.3" / "varneth-resources.json");
}

Result<void> check_server_version(std::string_view version) {
    auto folder = versions::version_dir(version);
    if (!base::is_regular_file_at(folder / "varneth-server")) {
        return fail("Varneth {} has no server program. Install a newer version on the Versions page.", version);
    }
    if (versions::refresh_prepared_status(version)) {
        return {};
    }
    // `setup_problem` in the lifecycle code looks for the word "prepared" here to tell missing
    // game files from other failures.
    return fail(
        "Varneth {} isn't prepared yet: press Prepare on the Play page (it uses your own Minecraft {})", version,
        versions::version_minecraft(folder));
}

Result<void> install_server_runtime(std::string_view version) {
    TRY(check_server_version(version));
    auto base = version_store::native_build_base(version);
    if (auto const* refused = std::get_if<version_store::NativeBuildBase::Refused>(&base.state)) {
        return fail(refused->message);
    }
    // A native build runs its own programs on its base version's prepared files, for
    // the game version the base's research lock names: a lock that cannot be read
    // would leave the game files to a guess.
    if (auto base_version = versions::native_base_of(version)) {
        // The document itself is not used; only a failure to read it matters, and that ends the
        // install before anything is copied.
        TRY(prepare::read_lock_document(versions::version_dir(*base_version)));
    }
    // The programs come from the version's own folder, but the game files and the Minecraft
    // version both come from `files_from`, so the two always match.
    auto files_from = versions::version_dir(versions::resolve_version_name(version));
    return server_runtime::install_server_programs(server_runtime_dir(), versions::version_dir(version),
                                                std::string(version), versions::version_minecraft(files_from),
                                                files_from);
}

}  // namespace varneth::hosting
