/*
 * Installs a mod loader's version profile into the game folder and returns its version id.
 * ensure_loader_profile is the cheap entry: it stops at a marker file if there is one, and
 * otherwise calls install_loader_profile and writes a marker afterwards. install_loader_profile
 * wraps the fetcher for https and hands Forge and NeoForge to their own installer; the other kinds
 * take a ready-made profile from a metadata service. For those, the profile is checked first, then
 * its libraries are fetched and verified, and the version document is written last.
 */
#include "game/loaders/loader_profile.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::loaders {

namespace {

using nlohmann::ordered_json;

Result<std::string> install_meta_profile(LoaderInstall const& install, Fetcher const& fetcher,
                                         InstallProgress const& progress) {
    LoaderKind kind = install.loader.kind;
    std::string_view name = java::loader_display_name(kind);
    // Kinds other than Fabric fall to the Quilt service; install_loader_profile has already sent
    // Forge and NeoForge elsewhere.
    std::string const& service = kind == LoaderKind::Fabric ? install.hosts.fabric_meta : install.hosts.quilt_meta;
    auto bytes = TRY(fetcher(fmt::format("{}/versions/loader/{}/{}/profile/json", service, install.minecraft,
                                         install.loader.version)));
    auto parsed = java::parse_document(bytes);
    if (!parsed) {
        return fail("{}'s profile: {}", name, parsed.error());
    }
    ordered_json profile = std::move(*parsed);
    if (!profile.is_object()) {
        return fail("{}'s profile is for null, not Minecraft {}", name, install.minecraft);
    }
    // The profile must build on exactly the requested Minecraft version, compared as text; a
    // missing or non-text member is refused the same way, with what was found shown in the
    // message.
    auto inherits = profile.find("inheritsFrom");
    if (inherits == profile.end() || !inherits->is_string() ||
        inherits->get_ref<std::string const&>() != install.minecraft) {
        return fail("{}'s profile is for {}, not Minecraft {}", name,
                    inherits == profile.end() ? "null" : java::compact_json(*inherits), install.minecraft);
    }
    auto id_member = profile.find("id");
    if (id_member == profile.end() || !id_member->is_string()) {
        return fail("{}'s profile has no id", name);
    }
    std::string id = id_member->get<std::string>();
    auto libraries = profile.find("libraries");
    if (libraries == profile.end() || !libraries->is_array()) {
        return fail("{}'s profile has no libraries", name);
    }
    // The id names the folder the document goes to: checked before any download.
    TRY(downloads::safe_version_path(id));
    if (progress) {
        progress(fmt::format("Downloading {} {} ({} libraries)", name, install.loader.version, libraries->size()));
    }
    // Taken by reference because each library is extended in place, and the changed profile is
    // what gets written at the end.
    for (ordered_json& library : *libraries) {
        auto library_name = library.is_object() ? library.find("name") : library.end();
        if (!library.is_object() || library_name == library.end() || !library_name->is_string()) {
            return fail("A library has no name");
        }
        auto path = TRY(java::maven_artifact_path(library_name->get_ref<std::string const&>()));
        auto url_member = library.find("url");
        std::string base = url_member != library.end() && url_member->is_string() ? url_member->get<std::string>()
                                                                                  : install.hosts.maven_central;
        // The joining slash is added below, so trailing ones are dropped: "maven//" and "a/b.jar"
        // give "maven/a/b.jar".
        while (base.ends_with('/')) {
            base.pop_back();
        }
        std::string url = fmt::format("{}/{}", base, path);
        // The address is also stored in the document, so it is checked even when the jar is
        // already in place and is not fetched.
        TRY(forge_install::check_https(url));
        std::string digest;
        if (auto sha1 = library.find("sha1"); sha1 != library.end() && sha1->is_string()) {
            digest = sha1->get<std::string>();
        } else {
            // Without a digest in the profile, the one published beside the jar is used. Only the
            // first word counts, since such a file may name the jar after the digest. This request
            // is made even if the jar is already on disk.
            digest = java::first_word(TRY(fetcher(url + ".sha1")));
        }
        TRY(downloads::safe_version_path(path));
        fs::path destination = install.game / "libraries" / path;
        // A jar that already matches is kept, so an install repeated after a failure downloads
        // only what is missing or different.
        if (java::file_sha1(destination) != digest) {
            auto fetched = java::fetch_pinned(fetcher, url, digest);
            if (!fetched) {
                return fail("{} {}", url, fetched.error());
            }
            TRY(java::write_file_atomically(destination, *fetched));
        }
        // Records where the jar lies under libraries, its address and its digest, so the written
        // document carries them even if the service's profile gave only a name.
        library["downloads"] = ordered_json{{"artifact", {{"path", path}, {"url", url}, {"sha1", digest}}}};
    }
    // Written after the loop, so a failed library leaves no new document that refers to jars which
    // never arrived.
    auto document_path = TRY(java::version_document_path(install.game, id));
    auto text = TRY(base::try_to_pretty_json(profile));
    TRY(java::write_file_atomically(document_path, text));
    return id;
}

}  // namespace

Result<std::string> install_loader_profile(LoaderInstall const& install, Fetcher const& given_fetcher,
                                           InstallProgress const& progress) {
    // Loader jars are code the game runs: one fetched over plain http could be swapped on the way.
    Fetcher fetcher = forge_install::https_only(given_fetcher);
    if (install.loader.kind == LoaderKind::Forge || install.loader.kind == LoaderKind::Neoforge) {
        forge_install::ForgeInstall forge{install.loader.kind, install.loader.version, install.minecraft, install.game,
                                          install.java,        install.hosts,          install.limits};
        return forge_install::install_forge(forge, fetcher, progress);
    }
    return install_meta_profile(install, fetcher, progress);
}

Result<std::string> ensure_loader_profile(LoaderInstall const& install, Fetcher const& fetcher,
                                          InstallProgress const& progress) {
    std::string id = java::loader_version_id(install.loader.kind, install.loader.version, install.minecraft);
    auto marker = TRY(java::version_marker_path(install.game, id));
    std::error_code error;
    // Only the marker is looked at; the document and the libraries are not verified again. With
    // the error_code overload, a failed lookup counts as no marker instead of throwing, and the
    // install runs.
    if (fs::is_regular_file(marker, error)) {
        return id;
    }
    std::string installed = TRY(install_loader_profile(install, fetcher, progress));
    auto installed_marker = TRY(java::version_marker_path(install.game, installed));
    base::AtomicWrite options;
    options.failure_text = FailureText::Whole;
    // The marker comes last, so an install that fails or is interrupted does not gain one. It is
    // empty because only its presence is tested.
    TRY(base::write_file_atomic(installed_marker, "", options));
    return id;
}

}  // namespace varneth::loaders
