/*
 * Installs native mods from a GitHub address and brings installed ones up to date. Both entry
 * points turn away Java instances first, then resolve a reference to a concrete source and hand it
 * to one shared install routine. That routine shows the source, requires the trust flag, and only
 * then fetches, picks and installs bundles. Updating starts from the origins recorded under the
 * home folder, so it reaches only mods that have such a record. Errors travel up through TRY,
 * which ends the enclosing function or lambda at the first failure.
 */
#include "cli/mods_github.hpp"
#include "cli/args.hpp"

#include <fmt/core.h>

#include <cstdio>

#include "content/mod_browser/github/github_bundles.hpp"
#include "content/native_mods/native_rules.hpp"
#include "services/endpoints/endpoints.hpp"

namespace varneth::cli {

namespace {

namespace fs = std::filesystem;
namespace github = mod_browser::github;

constexpr std::string_view k_java_refused = "Native mods from GitHub are for Varneth instances.";

// Shows what is about to be installed and where to read it, asks for the permission,
// then downloads, checks and installs the chosen mods.
RunResult install_github_native_mod(fs::path const& home, github::GitHubSource const& source,
                                    github::CodeHostPlace const& place, std::optional<std::string> const& mod_id,
                                    bool all, bool trust_native_code) {
    // Printed ahead of the trust check, so a run without the flag still tells the user what to
    // read before trying again.
    print_text(fmt::format("{}\nSource, to read: {}\n", one_line_text(github::origin_display(source)),
                           one_line_text(github::github_source_label(source, place.host.web))));
    fmt::print(stderr, "Not reviewed by the Varneth registry. Native mods run with full access to this computer. "
                       "Read the source first.\n");
    TRY(native_mods::require_native_trust(trust_native_code));
    // The lambda confines each TRY's early return: a failed fetch, pick or install lands in
    // `installed` instead of leaving the function, so the staging cleanup below runs either way.
    auto installed = [&]() -> Result<std::string> {
        auto bundles = TRY(github::fetch_github_bundles(source, place));
        auto chosen = TRY(github::pick_github_bundles(bundles, mod_id, all));
        std::string text;
        for (auto const& bundle : chosen) {
            auto origin = TRY(github::install_github_bundle(home, source, bundle));
            text += fmt::format("Installed {} {} from GitHub ({}), sha256 {}.\n", one_line_text(origin.id),
                                one_line_text(origin.version), one_line_text(github::github_pin_display(origin)),
                                origin.sha256);
        }
        return text;
    }();
    github::remove_github_staging(source, place);
    // The stored error, if there is one, is passed on only here, after cleanup; the success text
    // prints only when every chosen bundle was installed.
    print_text(TRY(std::move(installed)) + "Build it next: varneth-launcher native-build --trust-native-code\n");
    return 0u;
}

}  // namespace

RunResult mods_add_github(Command const& command, fs::path const& home, bool java_target) {
    // Refused before the code host is asked: a Java instance can't take a native mod,
    // whatever the address or the network says.
    if (java_target) {
        return fail("{}", k_java_refused);
    }
    auto place = github::CodeHostPlace::standard();
    auto ref = TRY(github::parse_github_url(command[mods_args::url], place.host.web));
    auto source = TRY(github::resolve_github_ref(ref, place));
    return install_github_native_mod(home, source, place, command[mods_args::mod_id], command[mods_args::all],
                                     command[mods_args::trust_native_code]);
}

RunResult mods_update_github(Command const& command, fs::path const& home, bool java_target) {
    if (java_target) {
        return fail("{}", k_java_refused);
    }
    auto wanted = command[mods_args::id];
    std::vector<native_mods::Origin> origins;
    for (auto& origin : github::list_native_origins(home)) {
        if (!wanted || origin.id == *wanted) origins.push_back(std::move(origin));
    }
    if (origins.empty()) {
        if (wanted) return fail("{} wasn't installed from GitHub.", *wanted);
        return fail("No native mod was installed from GitHub: varneth-launcher mods add-github <url>");
    }
    auto place = github::CodeHostPlace::standard();
    // Origins are handled one at a time, and the first error ends the loop, leaving later ones
    // unchecked.
    for (auto const& origin : origins) {
        auto source = TRY(github::resolve_github_ref(github::origin_follow_ref(origin), place));
        // A mod pinned to a tag compares tags, and a source without a tag counts as current: v1.2
        // against v1.3 is an update, v1.2 against no tag is not. Without a recorded tag, any
        // different commit is an update.
        bool current = origin.tag ? (!source.tag || source.tag == origin.tag) : source.commit == origin.commit;
        if (current) {
            print_text(fmt::format("{} {}: up to date ({}).\n", one_line_text(origin.id), one_line_text(origin.version),
                                   one_line_text(github::github_pin_display(origin))));
            continue;
        }
        print_text(fmt::format("{}: {} is available (now {}).\n", one_line_text(origin.id),
                               one_line_text(github::origin_display(source)),
                               one_line_text(github::github_pin_display(origin))));
        if (command[mods_args::check]) continue;
        // Passing the origin's own id with `all` false limits the install to this mod, even if its
        // source offers several.
        TRY(install_github_native_mod(home, source, place, origin.id, false, command[mods_args::trust_native_code]));
    }
    return 0u;
}

}  // namespace varneth::cli
