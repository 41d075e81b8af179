/*
 * Turns a release record into an installed version folder, and carries out the install and update
 * commands built on that. The expected digest is settled first; the archive is then downloaded and
 * unpacked in a staging folder, renamed into place and marked as installed. Around this, the
 * command gathers the release records, chooses one, warns of a rollback, and afterwards either
 * points the instance to the new version or finishes the update. Failures travel up as results,
 * while cleanup errors are dropped.
 */
#include "game/install/release_install.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "game/releases/code_host.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/data_location/paths.hpp"
#include "game/versions/release_cache.hpp"
#include "game/releases/release_trust.hpp"
#include "game/self_update/update_check.hpp"
#include "game/install/version_pruning.hpp"
#include "game/versions/version_tags.hpp"
#include "base/files.hpp"
#include "base/relative_path.hpp"
#include "mod_package/native/sdk_unpack.hpp"
#include "game/code_host_cache/github_cache.hpp"
#include "services/i18n/i18n.hpp"
#include "game/instances/versions.hpp"
#include "game/leases/folder_check.hpp"
#include "game/leases/publication_gate.hpp"
#include "services/settings/settings_file.hpp"
#include "game/versions/version_choice.hpp"

namespace varneth::install {

namespace fs = std::filesystem;
using i18n::tr_with;

namespace {

// Leftovers must not decide how an install ends, so the error is dropped. A path that doesn't
// exist is no error here.
void remove_ignoring_errors(fs::path const& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// The archive's root: its one top-level folder, else the unpacked folder itself.
Result<fs::path> unpacked_root(fs::path const& unpacked) {
    std::error_code error;
    fs::directory_iterator entries(unpacked, error);
    if (error) {
        return fail("{}: {}", unpacked.string(), error.message());
    }
    std::optional<fs::path> only;
    std::size_t count = 0;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            break;
        }
        ++count;
        only = entries->path();
    }
    // The link itself is examined, not its target, so a lone symlink to a folder isn't taken as
    // the root. An archive holding just `game/` gives `unpacked/game`; one holding `game/` and a
    // readme gives `unpacked`.
    if (count == 1 && fs::is_directory(fs::symlink_status(*only))) {
        return *only;
    }
    return unpacked;
}

// Moves the root to the version folder. An older folder of the tag is moved aside
// first and put back when the new one can't take its place.
Result<void> publish(fs::path const& root, fs::path const& version_folder, std::string_view tag) {
    auto aside = versions::versions_dir() / fmt::format(".{}.replaced", tag);
    // An aside folder left by an interrupted publish would block the rename below, since a folder
    // can't be renamed over one that has entries.
    remove_ignoring_errors(aside);
    std::error_code error;
    // Links aren't followed, so a dangling link in the folder's place also counts as something to
    // move out of the way.
    bool had_old = fs::exists(fs::symlink_status(version_folder, error));
    if (had_old) {
        fs::rename(version_folder, aside, error);
        if (error) {
            // Moving aside failed: fall back to removing, as a reinstall replaces the
            // old folder whole either way.
            remove_ignoring_errors(version_folder);
            had_old = false;
        } else {
            // The listing counts any marked folder, so the folder aside must not carry
            // the marker while it waits there.
            fs::remove(aside / ".installed", error);
        }
    }
    // A rename puts the finished tree in place whole, so no half-copied version folder is ever
    // seen. It can't cross file systems, so the root has to be staged on the same one as the
    // version folder.
    fs::rename(root, version_folder, error);
    if (error) {
        // `had_old` still holds only when the old folder waits aside; after the removing fallback
        // there is nothing to put back.
        if (had_old) {
            std::error_code ignored;
            fs::rename(aside, version_folder, ignored);
            if (!ignored) {
                // The rename's failure is what the user hears; an old folder left
                // without its marker is only not listed, and the next install of the
                // tag replaces it.
                best_effort(base::write_file_atomic(version_folder / ".installed", ""));
            }
        }
        return fail("{}: {}", version_folder.string(), error.message());
    }
    if (had_old) {
        remove_ignoring_errors(aside);
    }
    return {};
}

// Without a tag the message speaks of all releases, for a search that found none; with a tag it
// speaks of that release alone.
std::string release_platform_asset_error(std::optional<std::string_view> tag) {
    if (!tag) {
        return std::string(i18n::tr("No release has a build for this platform yet."));
    }
    return tr_with("{tag} has no build for this platform.", {{"tag", *tag}});
}

// The archive name the record's asset address ends in, when it is one this computer
// installs: the fallback name first, then the preferred one.
std::optional<std::string> matching_asset_name(ReleaseRecord const& record) {
    if (!record.asset) {
        return std::nullopt;
    }
    // Only Linux on x86_64 is built for, whatever the game architecture setting says.
    auto names = release_selection::expected_asset_names("linux", "x86_64", std::nullopt, 0);
    std::string preferred = names ? names->preferred : std::string(k_game_archive_name);
    std::optional<std::string> fallback = names ? names->fallback : std::nullopt;
    auto const& url = record.asset->url;
    // The part after the last slash, or the whole address when it has none: `a/b/x.tar.gz` gives
    // `x.tar.gz`. The comparisons below are exact, so anything after the file name would keep the
    // record from matching.
    auto last = url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1);
    if (fallback && last == *fallback) {
        return fallback;
    }
    if (last == preferred) {
        return preferred;
    }
    return std::nullopt;
}

}  // namespace

// Settles the digest the archive must have before anything is downloaded. A record without a
// source tag is looked up by its own tag, which must be a release tag; one with a source tag is
// looked up under that tag, with the signing keys and its dated tag.
Result<void> install_release(releases::CodeHost const& host, ReleaseRecord const& record, releases::DownloadProgress const& progress) {
    auto matched = matching_asset_name(record);
    if (!matched) {
        return fail(tr_with("{tag} has no build for the selected game architecture.", {{"tag", record.tag}}));
    }
    std::string const& asset_name = *matched;

    std::string digest;
    if (!record.source_tag) {
        if (!versions::is_release_tag(record.tag)) {
            return fail("{} is not a Varneth release.", record.tag);
        }
        digest = TRY(releases::game_release_asset_digest(host, record.tag, asset_name));
    } else {
        // The dated tag is worked out again from the title and must equal the record's own. The
        // title "Nightly 2026-10-12 · 1a2b3c4" gives `nightly-2026-10-12-1a2b3c4`. A stable source
        // tag gives no dated tag, so such a record is refused.
        auto kind = versions::release_channel_of_tag(*record.source_tag);
        auto dated = kind == versions::ReleaseKind::Stable ? std::nullopt
                                                 : release_selection::dated_tag_from_title(kind, record.title);
        if (!dated || *dated != record.tag) {
            return fail(tr_with("This Nightly's title ({title}) doesn't name its date and commit as Varneth signs "
                                "them, so it can't be checked: it was not installed.",
                                {{"title", record.title}}));
        }
        digest = TRY(releases::dated_release_asset_digest(host, *record.source_tag, record.tag, asset_name,
                                                releases::release_signing_keys(releases::k_product_repository)));
    }
    return install_release_archive(host, record, record.tag, digest, progress);
}

// A failure before `publish` leaves an existing version folder untouched. The staging folder then
// stays behind until the next install of the same tag clears it.
Result<void> install_release_archive(releases::CodeHost const& host, ReleaseRecord const& record, std::string_view tag,
                                     std::string_view expected_sha256, releases::DownloadProgress const& progress) {
    // A tag becomes a folder name under `versions`: it must name one entry of that folder
    // and nothing else, whatever the code host answered.
    if (!base::is_single_folder_name(tag)) {
        return fail("{} is not a Varneth release.", tag);
    }
    if (!record.asset) {
        return fail(tr_with("{tag} has no build for the selected game architecture.", {{"tag", tag}}));
    }
    // Held in a local so that it lasts through every later step, the download and the marker
    // included.
    auto gate = TRY(leases::acquire_publication_gate(data_location::launcher_home()));

    // The name depends on the tag alone, which is how a later try finds and clears what a failed
    // one left. Two installs of one tag must therefore not overlap, or one would delete the
    // other's files.
    auto staging = versions::versions_dir() / fmt::format(".{}.partial", tag);
    remove_ignoring_errors(staging);
    TRY(base::create_folders(staging));

    auto download = staging / "download";
    TRY(releases::download_release_asset(host, record.asset->url, record.asset->size, expected_sha256, download, progress));
    auto unpacked = staging / "unpacked";
    TRY(releases::unpack_release_archive(download, record.asset->url, unpacked));
    // `progress` may be empty, so it is tested before each call. 1.0 is reported only once the
    // version is marked and prepared.
    if (progress) {
        progress(0.97);
    }

    auto root = TRY(unpacked_root(unpacked));
    std::error_code error;
    // Checked before `publish`, so an archive without the client never displaces the installed
    // version.
    if (!fs::exists(root / "varneth-client", error)) {
        return fail("The download has no varneth-client");
    }
    // Replaces whatever mode the archive carried: the owner may write, and everyone may read and
    // run it.
    fs::permissions(root / "varneth-client", fs::perms(0755), fs::perm_options::replace, error);

    auto version_folder = versions::version_dir(tag);
    TRY(publish(root, version_folder, tag));
    TRY(leases::storage_roots_report(version_folder));
    // The marker is what makes the folder count as installed, so it comes after the steps that can
    // fail. If one of them does, the tag isn't listed and can be installed again.
    TRY(mod_package::native::mark_installed(version_folder));
    remove_ignoring_errors(staging);

    versions::prepare_after_install(tag, settings::load_settings().minecraft_dir);
    if (progress) {
        progress(1.0);
    }
    return {};
}

// "latest" goes by position and compares no versions: the first record with an asset that isn't a
// prerelease wins, so the caller's order decides. A release asked for by name may be a prerelease,
// but fails when it has no asset.
Result<ReleaseRecord> choose_release(std::span<ReleaseRecord const> records, std::string_view tag) {
    if (tag == "latest") {
        for (auto const& record : records) {
            if (record.asset && !record.prerelease) {
                return record;
            }
        }
        return fail(release_platform_asset_error(std::nullopt));
    }
    auto const* found = release_selection::find_release_by_name(records, tag);
    if (!found) {
        return fail("No Varneth release is tagged {}.", tag);
    }
    if (!found->asset) {
        return fail(release_platform_asset_error(found->tag));
    }
    return *found;
}

// Only records with a source tag are compared, and only with installed Nightlies. With those of
// 2026-10-05 and 2026-10-12 installed, a record of 2026-10-08 gets a warning that names the one of
// 2026-10-12. Reinstalling that newest one compares equal and gives none.
std::optional<std::string> rollback_warning(ReleaseRecord const& record, std::span<std::string const> installed) {
    if (!record.source_tag || installed.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> newest;
    for (auto const& name : installed) {
        if (!versions::nightly_date(name)) {
            continue;
        }
        if (!newest || versions::compare_version_tags(name, *newest) > 0) {
            newest = name;
        }
    }
    if (!newest || versions::compare_version_tags(record.tag, *newest) >= 0) {
        return std::nullopt;
    }
    return tr_with("{tag} is older than {newest}, which is installed: installing it as a rollback. The selection "
                   "only moves to it when you pick it.",
                   {{"tag", record.tag}, {"newest", *newest}});
}

Result<void> mark_auto_installed(std::string_view tag) {
    auto folder = versions::version_dir(tag);
    std::error_code error;
    // The marker must be a regular file itself, as links aren't followed. This makes the call
    // valid only after the install has finished.
    if (!fs::is_regular_file(fs::symlink_status(folder / ".installed", error))) {
        return fail("{} is not installed.", tag);
    }
    auto marker = folder / ".auto-installed";
    auto written = base::write_file_atomic(marker, "");
    if (!written) {
        return fail(written.error());
    }
    return {};
}

Result<void> finish_update_install(ReleaseRecord const& record, std::span<std::string const> installed_before,
                                   RollbackWarned warned) {
    if (record.source_tag) {
        // The version is installed by now, so a missing mark is only printed and the update goes
        // on.
        if (auto marked = mark_auto_installed(record.tag); !marked) {
            fmt::print(stderr, "Could not mark updated Nightly {}: {}\n", record.tag, marked.error());
        }
    }
    // After a rollback the selection stays where the user had it.
    if (warned == RollbackWarned::No) {
        // The settings are read again under the lock, so a change saved during the download isn't
        // overwritten with older values. They are written only when `choose_version` returns true.
        auto lock = TRY(settings::lock_settings());
        auto settings = settings::reload_settings_following(installed_before);
        auto installed = versions::installed_versions();
        if (versions::choose_version(settings, record.tag, installed_before, installed, true, std::nullopt)) {
            TRY(settings::save_settings(settings));
        }
    }
    // Comes last: when the settings can't be locked or saved, the function has returned and these
    // Nightlies are not pruned. It runs after a rollback too.
    if (record.source_tag) {
        prune_superseded_nightlies(record.tag);
    }
    return {};
}

Result<std::string> install_version_command(code_host_cache::GithubCache const& cache, std::string_view tag,
                                            releases::DownloadProgress const& progress, InstallMode mode) {
    std::optional<instances::InstanceIdentity> identity;
    settings::Settings settings;
    // An install settles its instance before the download, so unreadable settings or an instance
    // that can't be identified stop it early. In update mode `identity` stays empty and must not
    // be read.
    if (mode == InstallMode::Install) {
        settings = TRY(settings::read_settings_file());
        identity = TRY(instances::instance_identity(settings.instance.value_or("varneth")));
    } else {
        settings = settings::load_settings();
    }

    auto records = TRY(release_selection::fetch_game_releases(cache));
    auto snapshots = TRY(release_selection::snapshot_release(cache, tag,
                                                             static_cast<std::uint8_t>(settings.game_architecture)));
    // Appended after the game's releases, so "latest" reaches a snapshot only when no earlier
    // record fits.
    records.insert(records.end(), snapshots.begin(), snapshots.end());
    auto record = TRY(choose_release(records, tag));

    // Taken before the install, because afterwards the list would hold the new tag itself. Both
    // the rollback check and the update's choice of version need the earlier state.
    auto installed = versions::installed_versions();
    auto warning = rollback_warning(record, installed);
    if (warning) {
        fmt::print(stderr, "{}\n", *warning);
    }
    TRY(install_release(cache.host, record, progress));
    // An update may leave the selection alone after a rollback warning; an install moves the
    // instance to the chosen tag even then.
    if (mode == InstallMode::Update) {
        TRY(finish_update_install(record, installed, warning ? RollbackWarned::Yes : RollbackWarned::No));
    } else {
        TRY(instances::set_instance_version(*identity, record.tag));
    }
    (void)prune_versions_after_install(record.tag);
    return record.tag;
}

}  // namespace varneth::install
