/*
 * Places a path in the layout of the data folder and asks the programs that could use it for the
 * runtime holder's marker. `lease_coverage` first makes the path and the launcher home canonical,
 * then answers directly for native target outputs and for a path inside one version or server
 * build. For other paths it gathers the programs of four known folders and of the path itself, and
 * each of them must pass `holds_runtime_marker`. A `ProgramMarks` given by the caller is handed
 * through to that check, so a program is not read twice in one pass.
 */
#include "game/leases/lease_coverage.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "services/data_location/paths.hpp"
#include "mod_package/holder/holder_marker.hpp"

namespace varneth::leases {

namespace fs = std::filesystem;

namespace {

// Linux builds of the engine carry no executable suffix.
constexpr std::array<char const*, 2> k_program_names = {"varneth-client", "varneth-engine"};

NativeCacheError io_error(fs::path const& path, int error_number) {
    return error_with_path(path, NativeCacheError::io(base::system_error_text(error_number)));
}

// The canonical form; nothing when the path is missing.
StorageResult<std::optional<fs::path>> canonical_if_present(fs::path const& path) {
    auto found = base::canonical_path(path);
    if (!found) {
        // ENOTDIR means that a parent in the path is a plain file, so nothing can exist below it
        // and it counts as missing too.
        if (found.error() == ENOENT || found.error() == ENOTDIR) {
            return std::nullopt;
        }
        return tl::unexpected(io_error(path, found.error()));
    }
    return *found;
}

// The first component of `path` below `folder`, when it lies inside and has one.
std::optional<fs::path> first_component_below(fs::path const& path, fs::path const& folder) {
    if (!lies_inside(path, folder)) {
        return std::nullopt;
    }
    // With folder `/d/versions`, the path `/d/versions/old/assets` becomes `old/assets` and yields
    // `old`, while the folder itself becomes `.` and yields nothing.
    auto relative = path.lexically_relative(folder);
    if (relative.empty() || relative == ".") {
        return std::nullopt;
    }
    return *relative.begin();
}

// Appends `folder/name` for each program name when it is an existing regular file.
void collect_programs_in(fs::path const& folder, std::vector<fs::path>& programs) {
    for (auto const* name : k_program_names) {
        struct stat info;
        auto program = folder / name;
        // This stat follows links, so a linked program is still collected. `holds_runtime_marker`
        // later turns it down, which keeps the program from being overlooked.
        if (::stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            programs.push_back(program);
        }
    }
}

// After `LinkMet` the program list is only partly filled and must not be used for a verdict.
enum class Scan { Done, LinkMet };

StorageResult<Scan> collect_programs(fs::path const& folder, std::vector<fs::path>& programs) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) {
            return Scan::Done;
        }
        return tl::unexpected(io_error(folder, error.value()));
    }
    // Programs of the target folder may also sit one level deeper, as in
    // `target/x86_64-unknown-linux-gnu/release/varneth-engine`.
    bool in_target = folder.filename() == "target";
    for (; it != fs::directory_iterator(); it.increment(error)) {
        auto status = it->symlink_status(error);
        if (error) {
            return tl::unexpected(io_error(it->path(), error.value()));
        }
        // The link test has to come before the folder test: the status describes the link itself,
        // so a linked folder would otherwise be skipped as a non-folder and its program never
        // counted.
        if (fs::is_symlink(status)) {
            return Scan::LinkMet;
        }
        if (!fs::is_directory(status)) {
            continue;
        }
        collect_programs_in(it->path(), programs);
        if (in_target) {
            collect_programs_in(it->path() / "fast", programs);
            collect_programs_in(it->path() / "release", programs);
        }
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if
    // finished and only `error` tells the difference.
    if (error) {
        return tl::unexpected(io_error(folder, error.value()));
    }
    return Scan::Done;
}

}  // namespace

StorageResult<bool> holds_runtime_marker(fs::path const& path, fs::path const& root, ProgramMarks* marks) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return false;
        }
        return tl::unexpected(io_error(path, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return false;
    }
    // The file itself is no link here, but a parent folder may be one, so the place check needs
    // the resolved path.
    auto canonical = TRY(real_path(path));
    if (!lies_inside(canonical, root)) {
        return false;
    }
    if (marks != nullptr) {
        // The lookup follows the file and root checks, so a remembered answer never skips those.
        if (auto known = marks->known.find(canonical); known != marks->known.end()) {
            return known->second;
        }
    }
    auto carries = mod_package::holder::program_has_holder_mark(canonical);
    if (!carries) {
        return tl::unexpected(NativeCacheError::io(carries.error()));
    }
    if (marks != nullptr) {
        marks->known.emplace(canonical, *carries);
    }
    return *carries;
}

StorageResult<LeaseCoverage> lease_coverage(fs::path const& path, ProgramMarks* marks) {
    auto canonical = TRY(canonical_if_present(path));
    if (!canonical) {
        return LeaseCoverage::Unknown;
    }
    auto home = TRY(canonical_if_present(data_location::launcher_home()));
    if (!home || !lies_inside(*canonical, *home)) {
        return LeaseCoverage::Unknown;
    }
    auto build_root = data_location::build_home();
    auto build_canonical = TRY(canonical_if_present(build_root));
    // A missing build home has no canonical form, so its plain path is used instead of failing the
    // whole answer.
    auto native = build_canonical.value_or(build_root) / "native";
    // Both `native/target` and `native/target/x/release` give `target` here; `native` itself gives
    // nothing and goes on to the general scan.
    if (auto first = first_component_below(*canonical, native); first && *first == "target") {
        return LeaseCoverage::NativeTarget;
    }

    auto versions = *home / "versions";
    auto server_builds = native / "server-builds";
    for (auto const& [folder, name] : {std::pair{versions, "varneth-client"}, {server_builds, "varneth-engine"}}) {
        // A path such as `versions/old/assets` is judged by `versions/old/varneth-client` alone,
        // and a missing program counts as an unmarked one. The `versions` folder itself has no
        // component below it and falls through.
        if (auto first = first_component_below(*canonical, folder)) {
            bool carries = TRY(holds_runtime_marker(folder / *first / name, *home, marks));
            return carries ? LeaseCoverage::Covered : LeaseCoverage::LegacyProgram;
        }
    }

    std::vector<fs::path> programs;
    for (auto const& folder : {versions, server_builds, native / "prebuilt", native / "target"}) {
        if (TRY(collect_programs(folder, programs)) == Scan::LinkMet) {
            return LeaseCoverage::Unknown;
        }
    }
    struct stat info;
    // A folder outside the four scanned ones may hold a program directly, and that one has to
    // carry the marker as well.
    if (::stat(canonical->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        collect_programs_in(*canonical, programs);
    }
    // Without this test the loop below would have nothing to refuse, and a folder without a single
    // known program would come out as `Covered`.
    if (programs.empty()) {
        return LeaseCoverage::Unknown;
    }
    for (auto const& program : programs) {
        if (!TRY(holds_runtime_marker(program, *home, marks))) {
            return LeaseCoverage::Unknown;
        }
    }
    return LeaseCoverage::Covered;
}

}  // namespace varneth::leases
