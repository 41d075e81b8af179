/*
 * Settles what becomes of each zip the pack lists under `resourcepacks/`: one already in the port
 * folder is hashed and left alone, one that is absent is downloaded. `obtain_resource_packs` loads
 * the pack, the download cache and the earlier outcomes, hands the listed files one by one to
 * `obtain_one`, and writes the table once after the last of them. A file that is refused or can't
 * be fetched becomes an outcome, not an error, so it doesn't stop the files after it.
 */
#include "content/port/pipeline/resource_packs.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "port_pack/checked_write.hpp"
#include "content/port/downloads/jar_download.hpp"
#include "content/port/downloads/modrinth_cache.hpp"
#include "content/port/pipeline/staging.hpp"
#include "port_pack/port_paths.hpp"

namespace varneth::port::pipeline {

namespace {

namespace fs = std::filesystem;
using port_pack::Outcome;
using port_pack::PackFile;
using port_pack::Placement;
using port_pack::Report;
using port_pack::State;
using port_pack::check_relative_path;
using port_pack::digest_file_capped;
using port_pack::first_path_segment;
using port_pack::last_path_segment;
using port_pack::load_pack;
using port_pack::load_resource_pack_table;
using port_pack::write_resource_pack_table;
using downloads::Cache;
using downloads::allowed_version_file;
using downloads::download_checked;
using downloads::load_modrinth_cache;

// Indexed by the numeric value of `State`, so the order here has to follow that enum's
// declaration; a state added there needs its name at the same position.
constexpr std::array<std::string_view, 5> k_outcome_names = {"Available", "Missing", "Failed", "Conflict",
                                                             "Unsupported"};

// False for an absent digest too, so `obtain_one` may dereference `file.sha1` once this has
// passed.
bool is_sha1(std::optional<std::string> const& text) {
    return text && text->size() == 40 && std::ranges::all_of(*text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

Outcome failed(std::string detail) {
    return {State::Failed, std::move(detail)};
}

// The listing is judged before the disk is touched: a file that is unsupported, badly named or
// without a usable digest returns before any folder is made.
Outcome obtain_one(ResourcePackRequest const& request, PackFile const& file, Cache const& cache) {
    if (file.client == "unsupported") {
        return {State::Unsupported, "not supported on the client"};
    }
    if (auto checked = check_relative_path(file.path); !checked) {
        return failed(checked.error());
    }
    // One slash means the zip lies directly in the folder: resourcepacks/a.zip passes,
    // resourcepacks/x/a.zip does not. The ending is compared in exact case, so a.ZIP is refused.
    if (std::ranges::count(file.path, '/') != 1 || !file.path.ends_with(".zip")) {
        return failed("indexed resource packs must name resourcepacks/<name>.zip");
    }
    if (!is_sha1(file.sha1)) {
        return failed("resource-pack download has no valid SHA-1");
    }
    // The folder is made inside the port folder with no link on the way, so a download
    // never lands outside it.
    auto folder = request.port / "resourcepacks";
    if (auto made = create_dirs_inside_root(request.port, folder); !made) {
        return failed(made.error());
    }
    struct stat status {};
    auto destination = folder / std::string(last_path_segment(file));
    // `lstat` also finds a link whose target is gone. Such a name counts as taken and is refused
    // below, where `stat` would report it absent and start a download.
    if (::lstat(destination.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return failed(fmt::format("{}: {}", destination.string(), std::strerror(errno)));
        }
        auto url = allowed_version_file(file, cache, request.hosts);
        if (!url) {
            return {State::Missing, "no permitted download link in the pack"};
        }
        auto downloaded = download_checked(*url, *file.sha1, destination, Placement::Keep, request.allowed_hosts,
                                           request.fetch);
        if (!downloaded) {
            return failed(downloaded.error());
        }
        return {State::Available,
                "downloaded and hash checked; enable in Resource Packs (rendering not checked)"};
    }
    if (auto own = metadata_not_link(destination); !own) {
        return failed(own.error());
    }
    // Links and special files were refused just above, so what is not a regular file here is a
    // folder.
    if (!S_ISREG(status.st_mode)) {
        return failed("resource-pack destination is a directory");
    }
    auto digest = digest_file_capped(base::DigestKind::Sha1, destination);
    if (!digest) {
        // The cap's refusal is recognised by its exact text and retold for resource packs. If that
        // text changes where it is made, the jar wording reaches the player.
        return failed(digest.error() == "jar exceeds 512 MiB" ? std::string("resource packs exceed 512 MiB")
                                                              : digest.error());
    }
    // The listed digest may spell its hexadecimal letters in either case.
    bool same = base::equal_ignoring_ascii_case(*digest, *file.sha1);
    // The file stays in both cases, so the detail is the same and the state alone tells a matching
    // file from a different one.
    return {same ? State::Available : State::Conflict, "existing resource pack preserved"};
}

}  // namespace

std::string_view outcome_state_name(State state) {
    return k_outcome_names[static_cast<std::size_t>(state)];
}

std::map<std::string, Outcome> load_resource_pack_outcomes(fs::path const& port) {
    auto table = load_resource_pack_table(port / "resourcepacks.json");
    return table ? std::move(table->files) : std::map<std::string, Outcome>{};
}

Result<std::map<std::string, Outcome>> obtain_resource_packs(ResourcePackRequest const& request) {
    auto pack = TRY(load_pack(request.port / "pack.json"));
    auto cache = load_modrinth_cache(request.port / "modrinth.json");
    // Starting from the earlier outcomes keeps the entries of packs that were staged from the pack
    // itself and aren't in its file list.
    Report report{load_resource_pack_outcomes(request.port)};
    for (auto const& file : pack.files) {
        if (first_path_segment(file) != "resourcepacks") {
            continue;
        }
        auto outcome = obtain_one(request, file, cache);
        // Reported before the outcome is moved into the report, since its detail would be gone
        // afterwards.
        request.progress(fmt::format("{}: {}: {}", file.path, outcome_state_name(outcome.state),
                                     outcome.detail));
        report.files[file.path] = std::move(outcome);
    }
    TRY(write_resource_pack_table(request.port / "resourcepacks.json", report));
    return std::move(report.files);
}

}  // namespace varneth::port::pipeline
