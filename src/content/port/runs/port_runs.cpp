#include "content/port/runs/port_runs.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/staging.hpp"
#include "base/write_steps.hpp"
#include "base/text.hpp"
#include "base/unicode.hpp"
#include "base/tree_removal.hpp"
#include "content/port/modrinth/port_modrinth.hpp"
#include "game/instances/installed_pack.hpp"
#include "game/instances/store.hpp"
#include "services/data_location/paths.hpp"
#include "port_pack/carry/one_mod/harness.hpp"
#include "port_pack/carry/one_mod/one_mod.hpp"
#include "port_pack/jar_records.hpp"
#include "port_pack/pack_intake.hpp"
#include "content/port/pipeline/coverage.hpp"
#include "content/port/pipeline/datapacks.hpp"
#include "content/port/pipeline/inventory.hpp"
#include "content/port/pipeline/pipeline.hpp"
#include "content/port/pipeline/resource_packs.hpp"
#include "content/port/pipeline/source_packs.hpp"
#include "content/port/pipeline/staging.hpp"
#include "port_pack/port_records.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::port::runs {

namespace {

namespace fs = std::filesystem;
using endpoints::Endpoint;
namespace carry = port_pack::carry;

// Where the last port stopped: its failure, one line of the file per line, kept in the
// port folder until a port finishes; read back at most this many lines.
constexpr std::string_view k_left_off_file = "left-off.txt";
constexpr std::size_t k_left_off_lines = 12;
constexpr std::uint64_t k_left_off_limit = 64u << 10;

// The port's carry of one chosen mod into `mods/{key}`, summed up in one line.
Result<std::string> carry_port_mod(port_pack::Record const& row, fs::path const& folder, pipeline::CarryTests const& tests) {
    // The driver only hands over rows with a jar and its metadata.
    auto report = TRY(carry::carry_mod(*row.jar, *row.info, folder,
                                       {.namespace_known = tests.namespace_known,
                                        .pack_namespace = tests.pack_namespace,
                                        .facts = tests.facts,
                                        .is_game_block = tests.is_game_block,
                                        .convention_tags = tests.convention_tags}));
    // The package is tested at once, so the coverage step can call it ported only when
    // the launcher's own checks pass on it; the test's result follows the carry's line.
    auto harness = TRY(carry::run_carry_harness(folder));
    return carry::carry_summary(row.key, report) + "; " + carry::harness_summary(harness);
}

// The host of an endpoint's address: no scheme, path or port.
std::string host_of(Endpoint which) {
    std::string_view address = endpoints::endpoint(which);
    if (auto scheme = address.find("://"); scheme != std::string_view::npos) {
        address.remove_prefix(scheme + 3);
    }
    address = address.substr(0, address.find('/'));
    return std::string(address.substr(0, address.find(':')));
}

// The port folder names a pack of this stem may take, in the order they are tried.
std::string port_folder_name(std::string const& stem, int n) {
    return n == 1 ? stem : fmt::format("{}-{}", stem, n);
}

constexpr int k_port_names = 1000;

// The first of those names nothing under `ports` holds now, for the line that
// announces the import; the staged folder takes it at the end unless another took it.
fs::path first_free_port_folder(fs::path const& ports, std::string const& stem) {
    for (int n = 1; n < k_port_names; ++n) {
        auto folder = ports / port_folder_name(stem, n);
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0) return folder;
    }
    return ports / stem;
}

// The staged port, whole, takes the first free name of its stem, in the one step that
// finds the name free.
Result<fs::path> place_port_folder(fs::path const& staged, std::string const& stem) {
    auto ports = staged.parent_path();
    for (int n = 1; n < k_port_names; ++n) {
        auto folder = ports / port_folder_name(stem, n);
        auto placed = base::rename_no_replace(staged, folder);
        if (placed) {
            return folder;
        }
        if (placed.error() != EEXIST && placed.error() != ENOTEMPTY) {
            return fail("{}: {}", folder.string(), std::strerror(placed.error()));
        }
    }
    return fail("{}: too many ports named {}", ports.string(), stem);
}

Result<void> import_into(fs::path const& input, fs::path const& folder, downloads::Progress const& progress) {
    TRY(pipeline::read_pack_into_port(input, folder, progress));
    TRY(pipeline::build_inventory(folder, modrinth::update_modrinth_cache, progress));
    TRY(pipeline::write_coverage(folder, progress));
    return {};
}

// The port's steps, then its resource packs staged for the profile.
Result<void> port_steps(fs::path const& port, PortOptions const& options, downloads::Progress const& progress) {
    TRY(pipeline::run_port_pipeline({.port = port,
                                     .facts = options.facts,
                                     .own_jars = options.own_jars,
                                     .allowed_hosts = port_allowed_hosts(),
                                     .hosts = port_hosts(),
                                     .modrinth = modrinth::update_modrinth_cache,
                                     .progress = progress,
                                     .fetch = fetch::port_fetcher(options.agent),
                                     .carry = carry_port_mod}));
    // The port plays as its own profile from its home; its resource packs wait there.
    auto staged = TRY(pipeline::stage_profile_resource_packs(port, port / "home"));
    TRY(port_pack::write_resource_pack_table(port / "profile-resourcepacks.json", {staged}));
    return {};
}

}  // namespace

Result<PortSummary> read_port_summary(fs::path const& folder) {
    auto pack = TRY(port_pack::load_pack(folder / "pack.json"));
    PortSummary summary;
    summary.id = folder.filename().string();
    summary.folder = folder;
    summary.name = pack.name;
    summary.minecraft = pack.minecraft;
    summary.loader = pack.loader;
    summary.loader_version = pack.loader_version;
    summary.files = pack.files.size();
    if (auto rows = port_pack::load_inventory(folder / "inventory.json")) {
        summary.inventory_rows = rows->size();
        summary.portable = static_cast<std::uint64_t>(std::ranges::count_if(*rows, pipeline::is_portable_row));
    }
    auto text = port_pack::read_port_file(folder / "coverage.json");
    auto coverage = text ? pipeline::read_coverage_json(*text) : Result<std::vector<pipeline::CoverageRow>>(fail(""));
    if (coverage) {
        // Counted as the coverage step's progress line counts them.
        auto counts = pipeline::count_coverage(*coverage);
        summary.coverage_rows = counts.rows;
        summary.ported = counts.of(pipeline::CoverageStatus::Ported);
        summary.partial = counts.of(pipeline::CoverageStatus::Partial);
        summary.not_yet = counts.of(pipeline::CoverageStatus::NotYet);
        summary.not_needed = counts.of(pipeline::CoverageStatus::NotNeeded);
        summary.carried = pipeline::coverage_summary(*coverage).carried;
    }
    summary.data_packs = pipeline::count_new_world_datapacks(folder);
    for (auto const& [key, outcome] : pipeline::load_resource_pack_outcomes(folder)) {
        if (outcome.state != port_pack::State::Unsupported) ++summary.resource_packs;
    }
    summary.jars = port_pack::load_fetched_files(folder);
    if (auto text = base::read_whole_file(folder / k_left_off_file, k_left_off_limit)) {
        std::string_view rest = *text;
        while (!rest.empty() && summary.left_off.size() < k_left_off_lines) {
            auto end = rest.find('\n');
            auto line = base::trim_white_space(rest.substr(0, end));
            if (!line.empty()) summary.left_off.emplace_back(line);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
    }
    return summary;
}

std::string count_files_line(PortSummary const& summary) {
    std::vector<std::string> parts;
    if (!summary.minecraft.empty()) parts.push_back(fmt::format("Minecraft {}", summary.minecraft));
    if (!summary.loader.empty()) parts.push_back(fmt::format("{} {}", summary.loader, summary.loader_version));
    // The coverage's rows count too, so this line and the coverage step's progress line give one pack one size.
    parts.push_back(i18n::tr_with("{count} files",
                                  {{"count", std::to_string(std::max({summary.files, summary.inventory_rows,
                                                                      summary.coverage_rows}))}}));
    return fmt::format("{}", fmt::join(parts, "  \u00b7  "));
}

std::string ported_summary_text(PortSummary const& summary) {
    return fmt::format("{}: {} ported, {} partial, {} not yet, {} not needed", summary.title(), summary.ported,
                       summary.partial, summary.not_yet, summary.not_needed);
}

std::vector<std::string> port_allowed_hosts() {
    return {host_of(Endpoint::ModrinthCdn),    host_of(Endpoint::GithubWeb),
            host_of(Endpoint::GithubRaw),      host_of(Endpoint::GithubObjects),
            host_of(Endpoint::GithubReleaseAssets), host_of(Endpoint::GitlabWeb),
            host_of(Endpoint::NeoforgeMaven)};
}

downloads::PortHosts port_hosts() {
    return {.modrinth_files = host_of(Endpoint::ModrinthCdn),
            .code_host = host_of(Endpoint::GithubWeb),
            .code_raw = host_of(Endpoint::GithubRaw),
            .second_code_host = host_of(Endpoint::GitlabWeb),
            .neoforge_maven = host_of(Endpoint::NeoforgeMaven)};
}

Result<PortSummary> run_port(fs::path const& port, PortOptions const& options, downloads::Progress const& progress) {
    auto record = port / k_left_off_file;
    // A run the pipeline sends away because another holds the folder stopped nowhere:
    // the record stays the other run's to write.
    bool held_elsewhere = [&] {
        auto probe = base::FileLock::open_locked(port / "port.lock", base::LockMode::Exclusive);
        return !probe && probe.error().kind == base::LockFailure::WouldBlock;
    }();
    if (auto ported = port_steps(port, options, progress); !ported) {
        // Kept beside the port, so the pack lists can tell where it stopped after a
        // restart too; the failure itself is what the caller reports.
        if (!held_elsewhere) best_effort(base::write_file_atomic(record, ported.error() + "\n"));
        return tl::unexpected(ported.error());
    }
    std::error_code ignored;
    fs::remove(record, ignored);
    return read_port_summary(port);
}

Result<PortSummary> import_ported_packs(fs::path const& input, downloads::Progress const& progress) {
    auto ports = instances::ports_dir();
    TRY(base::create_folders(ports));
    // The pack is read into a hidden staging folder and takes its name only once whole:
    // a kill part-way leaves nothing the lists show, and what an import that is gone
    // left staged goes here, at the next import (one still running keeps its own).
    base::remove_stale_staging(ports);
    auto stem = folder_stem(input);
    static std::atomic<unsigned> s_sequence{0};
    auto staged = ports / base::staging_name(fmt::format("{}.{}", stem, s_sequence.fetch_add(1)));
    if (::mkdir(staged.c_str(), 0777) != 0) {
        return fail("{}: {}", staged.string(), std::strerror(errno));
    }
    progress(fmt::format("Importing {} into {}", input.string(), first_free_port_folder(ports, stem).string()));
    auto placed = [&]() -> Result<fs::path> {
        TRY(import_into(input, staged, progress));
        return place_port_folder(staged, stem);
    }();
    if (!placed) {
        // A half-read pack would show up in the pack list as an import that never was.
        best_effort(base::remove_tree_at(AT_FDCWD, staged.string(), staged));
        return tl::unexpected(placed.error());
    }
    return read_port_summary(*placed);
}

namespace {

// The port made before from a pack of this name, when there is one.
Result<std::optional<PortSummary>> port_of_pack(std::string const& name) {
    if (name.empty()) return std::optional<PortSummary>();
    auto ports = TRY(list_ports());
    for (auto& summary : ports) {
        if (summary.name == name) return std::optional<PortSummary>(std::move(summary));
    }
    return std::optional<PortSummary>();
}

// Ports what the import brought, when it brought anything to port.
Result<PortSummary> port_imported(PortSummary imported, PortOptions const& options,
                                  downloads::Progress const& progress) {
    // The data-pack and resource-pack counts are the port's own results, none before it
    // ran; what the import found portable is what the port works on.
    if (imported.portable == 0 && imported.data_packs == 0 && imported.resource_packs == 0) {
        return imported;
    }
    auto ported = run_port(imported.folder, options, progress);
    if (!ported) {
        return fail("{} is imported, but porting it failed: {}", imported.title(), ported.error());
    }
    return ported;
}

}  // namespace

Result<PortSummary> install_ported_modpack(fs::path const& file, PortOptions const& options,
                                           downloads::Progress const& progress) {
    // The file is this install's download: a pack refused before anything was imported
    // from it goes again, so a refused pack leaves nothing behind in the downloads.
    auto refused = [&](std::string error) -> Result<PortSummary> {
        std::error_code ignored;
        fs::remove(file, ignored);
        return fail(std::move(error));
    };
    auto pack = port_pack::read_pack(file, std::nullopt);
    if (!pack) {
        return refused(pack.error());
    }
    auto found = port_of_pack(pack->name);
    if (!found) {
        return refused(found.error());
    }
    auto existing = std::move(*found);
    if (!existing) {
        auto imported = import_ported_packs(file, progress);
        if (!imported) {
            return refused(imported.error());
        }
        return port_imported(std::move(*imported), options, progress);
    }
    // Read again into the same folder: its pack records are replaced, its home (the
    // worlds played in the profile) stays.
    progress(fmt::format("Updating {} from {}", existing->folder.string(), file.string()));
    if (auto updated = import_into(file, existing->folder, progress); !updated) {
        return refused(updated.error());
    }
    return port_imported(TRY(read_port_summary(existing->folder)), options, progress);
}

Result<std::vector<PortSummary>> list_ports() {
    std::vector<PortSummary> summaries;
    std::error_code error;
    for (fs::directory_iterator it(instances::ports_dir(), error), end; !error && it != end; it.increment(error)) {
        // A folder without pack.json is no port the user could open, and one still
        // being imported is none yet.
        if (base::is_staging_name(it->path().filename().string())) continue;
        std::error_code missing;
        if (!fs::exists(fs::symlink_status(it->path() / "pack.json", missing))) continue;
        summaries.push_back(TRY(read_port_summary(it->path())));
    }
    std::stable_sort(summaries.begin(), summaries.end(), [](PortSummary const& a, PortSummary const& b) {
        using base::unicode::LowerRules;
        return base::unicode::lower(a.title(), LowerRules::Root) < base::unicode::lower(b.title(), LowerRules::Root);
    });
    return summaries;
}

std::string folder_stem(fs::path const& input) {
    auto name = input.filename().empty() ? input.parent_path().filename() : input.filename();
    std::string stem = name.extension() == ".mrpack" || name.extension() == ".zip" ? name.stem().string()
                                                                                     : name.string();
    for (auto& c : stem) {
        if (!pipeline::is_plain_folder_name(std::string(1, c))) c = '-';
    }
    while (stem.starts_with('.')) stem.erase(0, 1);
    return stem.empty() ? std::string("pack") : stem;
}

namespace {

Result<void> remove_installed_pack(fs::path const& folder) {
    auto name = folder.filename().string();
    auto parent = folder.parent_path().lexically_normal();
    bool plain = !name.empty() && name != "." && name != ".." && name.find('\\') == std::string::npos;
    bool in_packs = std::ranges::equal(parent, (data_location::varneth_home() / "varneth-packs").lexically_normal());
    struct stat info {};
    bool folder_itself = ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!plain || !in_packs || !folder_itself) {
        return fail("{} is not a modpack installed from Varneth's registry", folder.string());
    }
    return base::remove_tree_at(AT_FDCWD, folder.string(), folder);
}

}  // namespace

Result<void> remove_imported_pack(fs::path const& folder) {
    // A modpack from the registry sits in the same list and is removed by its own rules.
    if (instances::load_installed_pack(folder)) {
        return remove_installed_pack(folder);
    }
    auto name = folder.filename().string();
    // Compared component by component, so "ports/../x" and "ports/a/b" are refused too.
    auto parent = folder.parent_path().lexically_normal();
    bool plain = !name.empty() && name != "." && name != ".." && name.find('\\') == std::string::npos;
    bool in_ports = std::ranges::equal(parent, instances::ports_dir().lexically_normal());
    if (!plain || !in_ports) {
        return fail("{} is not an imported pack", folder.string());
    }
    return base::remove_tree_at(AT_FDCWD, folder.string(), folder);
}

std::vector<instances::OtherInstance> importable_instances_with_mods(instances::UserFolders const& folders) {
    std::vector<instances::OtherInstance> kept;
    for (auto& found : instances::find_importable_instances(folders)) {
        std::error_code error;
        if (found.loader || fs::is_directory(found.game / "mods", error)) kept.push_back(std::move(found));
    }
    return kept;
}

}  // namespace varneth::port::runs
