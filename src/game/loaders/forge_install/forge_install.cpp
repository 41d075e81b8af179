/*
 * Carries out a Forge or NeoForge install as one straight sequence in which each step uses the
 * files the one before it put in place. The installer jar comes first, checked against its
 * published digest; its profile and version document then tell which libraries to place and which
 * processors to run. Libraries that nobody offers are remembered and looked for again once the
 * processors are done. The version's own jar and document are written last, so an earlier failure
 * leaves no new version behind, though the installer and libraries already placed stay and are
 * reused by the next attempt.
 */
#include "game/loaders/forge_install/forge_install.hpp"

#include <fcntl.h>
#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include <optional>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/tree_removal.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/downloads/jobs.hpp"
#include "services/downloads/version_pin.hpp"
#include "game/loaders/forge_install/cancel_signals.hpp"

namespace varneth::loaders::forge_install {

namespace {

using nlohmann::ordered_json;

// A client jar is a few tens of MiB.
constexpr std::uint64_t k_client_jar_limit = 1ull << 30;

// The parts of an installer's maven address. The group is already written with slashes, since
// install_forge joins the parts straight into a path.
struct Coordinates {
    std::string repository;
    std::string group;
    std::string artifact;
    std::string version;
};

// For Forge, Minecraft 1.20.1 with loader 47.2.0 gives the version 1.20.1-47.2.0.
Coordinates installer_coordinates(ForgeInstall const& install) {
    if (install.kind == LoaderKind::Forge) {
        return {install.hosts.forge_maven, "net/minecraftforge", "forge",
                fmt::format("{}-{}", install.minecraft, install.loader_version)};
    }
    std::string releases = install.hosts.neoforge_maven + "/releases";
    // NeoForge for 1.20.1 is still published under the artifact name forge with the Minecraft
    // version in front, as in 1.20.1-47.1.106. For other Minecraft versions the loader version
    // stands alone, as in 20.4.237.
    if (install.minecraft == "1.20.1") {
        return {releases, "net/neoforged", "forge", fmt::format("1.20.1-{}", install.loader_version)};
    }
    return {releases, "net/neoforged", "neoforge", install.loader_version};
}

void remove_work_folder(fs::path const& work) {
    // Best effort: a missing folder is the usual case, and a leftover only costs space.
    best_effort(base::remove_tree_at(AT_FDCWD, work.string(), work));
}

// Copies the client jar to a temporary sibling and renames it over the version's jar,
// so a game that reads the old jar keeps a whole file.
Result<void> place_client_jar(fs::path const& client, fs::path const& destination) {
    auto bytes = base::read_whole_file(client, k_client_jar_limit);
    if (!bytes) {
        // The read error may already begin with the jar's path; it is put in front only when it is
        // not there, so the message names it once.
        return fail(bytes.error().starts_with(client.string()) ? bytes.error()
                                                                : fmt::format("{}: {}", client.string(), bytes.error()));
    }
    base::AtomicWrite options;
    options.failure_text = FailureText::ReasonOnly;
    if (auto written = base::write_file_atomic(destination, *bytes, options); !written) {
        return fail("{}: {}", client.string(), written.error());
    }
    return {};
}

// A member that exists keeps its place and gets the new value; a new one goes to the end, because
// ordered_json keeps insertion order.
void set_member(ordered_json& object, char const* key, ordered_json value) {
    object[key] = std::move(value);
}

// At most this many libraries are fetched at once.
constexpr std::size_t k_library_threads = 8;

// One library the installer lacks; without a digest the plain fetch is used.
struct LibraryJob {
    fs::path path;
    std::string url;
    std::optional<std::string> sha1;
};

// One library: pinned by its digest when it lists one, else the plain fetch; "{url}
// {error}" for a fetch, a write's own text.
std::optional<std::string> library_download_worker(LibraryJob const& job, Fetcher const& fetcher) {
    auto bytes = job.sha1 ? java::fetch_pinned(fetcher, job.url, *job.sha1) : fetcher(job.url);
    if (!bytes) {
        return fmt::format("{} {}", job.url, bytes.error());
    }
    if (auto written = java::write_file_atomically(job.path, *bytes); !written) {
        return written.error();
    }
    return std::nullopt;
}

// Fetches every library on min(libraries, 8) threads of the downloader's parallel
// loop, every job attempted even after a failure; the first failure in time.
Result<void> bounded_worker_scope(std::vector<LibraryJob> const& jobs, Fetcher const& fetcher) {
    // Nothing sets this flag, so a cancelled install is not noticed here but when the processors
    // run.
    std::atomic<bool> never{false};
    auto failed = downloads::run_in_parallel(jobs.size(), k_library_threads, false, never,
                                             [&](std::size_t index) { return library_download_worker(jobs[index], fetcher); });
    if (failed) {
        return fail(std::move(*failed));
    }
    return {};
}

}  // namespace

// The values are matched to the fields of LoaderHosts by position, and all of them are strings, so
// a swapped pair would still compile.
LoaderHosts standard_loader_hosts() {
    using endpoints::Endpoint;
    return LoaderHosts{endpoints::endpoint(Endpoint::FabricMeta), endpoints::endpoint(Endpoint::QuiltMeta),
                       endpoints::endpoint(Endpoint::ForgeMaven), endpoints::endpoint(Endpoint::NeoforgeMaven),
                       endpoints::endpoint(Endpoint::MavenCentral), endpoints::endpoint(Endpoint::ForgeSite)};
}

Result<void> check_https(std::string_view url) {
    auto accepted = endpoints::accepted_replacement(url);
    if (!accepted) {
        return fail("{} is not an https address", url);
    }
    return {};
}

// The check runs on each call, before the wrapped fetcher is asked, so a refused address causes no
// request.
Fetcher https_only(Fetcher fetcher) {
    return [fetcher = std::move(fetcher)](std::string const& url) -> Result<std::string> {
        TRY(check_https(url));
        return fetcher(url);
    };
}

// Looks for each library in a fixed order: the file already in place, the copy inside the
// installer, the listed address. Downloads are only queued in the loop and start after it, so a
// bad entry anywhere in the list ends the call before the first download.
Result<std::vector<std::pair<fs::path, std::optional<std::string>>>> fetch_installer_libraries(
    ordered_json const& libraries, fs::path const& game, java::JarFile const& installer,
    Fetcher const& fetcher) {
    std::vector<std::pair<fs::path, std::optional<std::string>>> left;
    std::vector<LibraryJob> jobs;
    for (ordered_json const& library : libraries) {
        auto artifact = TRY(java::library_artifact(library));
        // The path comes from the installer's JSON, so it has to pass before it is joined to the
        // game folder and written to.
        TRY(downloads::safe_version_path(artifact.path));
        fs::path destination = game / "libraries" / artifact.path;
        // Without a listed digest a file that can be read is enough; with one, a file whose bytes
        // differ is fetched again and replaced.
        if (auto present = java::file_sha1(destination); present && (!artifact.sha1 || *present == *artifact.sha1)) {
            continue;
        }
        if (auto bytes = java::read_jar_entry(installer, "maven/" + artifact.path)) {
            // The installer's copy wins over a listed address, and a wrong digest ends the install
            // here instead of falling back to the download.
            if (artifact.sha1 && java::sha1_hex(*bytes) != *artifact.sha1) {
                return fail("The installer's {} is not the one listed ({})", artifact.path, *artifact.sha1);
            }
            TRY(java::write_file_atomically(destination, *bytes));
        } else if (artifact.url) {
            TRY(check_https(*artifact.url));
            jobs.push_back(LibraryJob{destination, *artifact.url, artifact.sha1});
        } else {
            // Neither the installer nor an address offers it, so a processor has to make it;
            // install_forge checks these again after the processors.
            left.emplace_back(destination, artifact.sha1);
        }
    }
    TRY(bounded_worker_scope(jobs, fetcher));
    return left;
}

Result<std::string> install_forge(ForgeInstall const& install, Fetcher const& given_fetcher,
                                  InstallProgress const& progress) {
    // Later steps use this wrapped fetcher; calling given_fetcher directly would skip the address
    // check.
    Fetcher fetcher = https_only(given_fetcher);
    std::string_view name = java::loader_display_name(install.kind);
    auto report = [&](std::string const& line) {
        if (progress) {
            progress(line);
        }
    };
    Coordinates at = installer_coordinates(install);
    // For Forge 47.2.0 on 1.20.1:
    // net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar. The same relative
    // path serves for the address and for the place under libraries.
    std::string relative = fmt::format("{}/{}/{}/{}-{}-installer.jar", at.group, at.artifact, at.version, at.artifact,
                                       at.version);
    std::string url = fmt::format("{}/{}", at.repository, relative);
    TRY(downloads::safe_version_path(relative));
    fs::path jar_path = install.game / "libraries" / relative;

    auto digest_text = TRY(fetcher(url + ".sha1"));
    std::string expected = java::first_word(digest_text);
    // The digest is asked for on every install, but a local jar that matches it saves the
    // download. An empty digest text never counts as a match and goes on to fetch_pinned, which
    // refuses it.
    if (java::file_sha1(jar_path) != expected || expected.empty()) {
        report(fmt::format("Downloading the {} {} installer", name, install.loader_version));
        auto bytes = java::fetch_pinned(fetcher, url, expected);
        if (!bytes) {
            return fail("{} {}", url, bytes.error());
        }
        TRY(java::write_file_atomically(jar_path, *bytes));
    }

    auto installer = TRY(java::open_jar(jar_path));
    auto profile = TRY(java::read_jar_json(installer, "install_profile.json"));
    if (!profile.is_object()) {
        return fail("{}: install_profile.json: not an object", jar_path.string());
    }
    // The key's presence decides, so even a null value is refused.
    if (profile.contains("versionInfo")) {
        return fail("{} {} has an installer from before Minecraft 1.12.2, which Varneth can't run yet.", name,
                    install.loader_version);
    }
    auto minecraft = profile.find("minecraft");
    if (minecraft == profile.end() || !minecraft->is_string() ||
        minecraft->get_ref<std::string const&>() != install.minecraft) {
        // The found value is printed as JSON, so a string keeps its quotes (is for Minecraft
        // "1.20.3", not 1.20.4) and a missing one reads null.
        return fail("{} {} is for Minecraft {}, not {}", name, install.loader_version,
                    minecraft == profile.end() ? "null" : java::compact_json(*minecraft), install.minecraft);
    }
    auto document_entry = profile.find("json");
    std::string entry = document_entry != profile.end() && document_entry->is_string()
                            ? document_entry->get<std::string>()
                            : "/version.json";
    auto document = TRY(java::read_jar_json(installer, entry));
    if (!document.is_object()) {
        return fail("{}: {}: not an object", jar_path.string(), entry);
    }

    // The profile's libraries, which the processors need, come before those of the version
    // document. The number reported below counts entries: one in the profile and two in the
    // document make 3.
    ordered_json libraries = ordered_json::array();
    for (ordered_json const* source : {&profile, &document}) {
        auto found = source->find("libraries");
        if (found != source->end() && found->is_array()) {
            for (auto const& library : *found) {
                libraries.push_back(library);
            }
        }
    }
    report(fmt::format("Downloading {} {} ({} libraries)", name, install.loader_version, libraries.size()));
    auto left = TRY(fetch_installer_libraries(libraries, install.game, installer, fetcher));

    fs::path work = install.game / ".varneth-install" /
                    fmt::format("{}-{}", install.kind == LoaderKind::Forge ? "forge" : "neoforge", install.loader_version);
    // Has to stay ahead of the removal below, which deletes a whole tree at a path built from this
    // version text.
    TRY(downloads::safe_version_path(install.loader_version));
    remove_work_folder(work);
    ProcessorLimits limits = install.limits;
    limits.cancelled_text = fmt::format("Installing {} {} was cancelled.", name, install.loader_version);
    // Made only when asked for, and kept until this function returns, so a signal during the
    // clean-up does not end the launcher either. Its constructor clears the flag, which then takes
    // the place of the caller's own.
    std::optional<CancelOnSignals> signals;
    if (limits.stop_on_signals) {
        signals.emplace();
        limits.cancel = &install_cancel_flag();
    }
    // The steps run inside a lambda so that a TRY leaves only the lambda. The work folder is then
    // removed after a failure too, before the failure is passed on.
    Result<void> processed = [&]() -> Result<void> {
        auto data = TRY(build_installer_data(profile, installer, install.minecraft, install.game, work));
        return run_installer_processors(profile, data, install.game, install.java, progress, limits);
    }();
    remove_work_folder(work);
    TRY(processed);

    // The processors were the last chance for these files: each must exist now and, where a digest
    // is listed, match it.
    for (auto const& [destination, sha1] : left) {
        auto present = java::file_sha1(destination);
        if (!present || (sha1 && *present != *sha1)) {
            return fail("{}'s installer left {} missing or changed", name, destination.string());
        }
    }

    if (auto found = document.find("libraries"); found != document.end() && found->is_array()) {
        for (auto& library : *found) {
            auto artifact = TRY(java::library_artifact(library));
            // Replaces the whole downloads member, so classifiers and other extras fall away; a
            // missing address or digest becomes an empty string.
            ordered_json downloads = {{"artifact",
                                       {{"path", artifact.path},
                                        {"url", artifact.url.value_or("")},
                                        {"sha1", artifact.sha1.value_or("")}}}};
            set_member(library, "downloads", std::move(downloads));
        }
    }
    std::string id = java::loader_version_id(install.kind, install.loader_version, install.minecraft);
    set_member(document, "id", id);
    // Points the document at the version's own jar, which is copied into the same folder below,
    // whatever jar it named before.
    set_member(document, "jar", id);
    TRY(downloads::safe_version_path(id));
    fs::path folder = install.game / "versions" / id;
    // The plain Minecraft version's jar must already be in the game folder; it is not downloaded
    // here, and without it the install fails at the copy.
    fs::path client = install.game / "versions" / install.minecraft / (install.minecraft + ".jar");
    if (auto made = base::create_folders(folder, FailureText::ReasonOnly); !made) {
        return fail("{}: {}", client.string(), made.error());
    }
    TRY(place_client_jar(client, folder / (id + ".jar")));
    auto text = TRY(base::try_to_pretty_json(document));
    // Written after the jar, so a failed copy leaves no new document that names a jar which is not
    // there.
    TRY(java::write_file_atomically(folder / (id + ".json"), text));
    return id;
}

}  // namespace varneth::loaders::forge_install
