/*
 * Finds which builds of a mod loader exist for a Minecraft version and picks one of them.
 * `resolve_loader_version` runs the whole road: it reads the loader's name, gets the list through
 * `loader_versions`, and hands it to `choose_loader_version`. Each service has its own format, but
 * the readers all end in `sort_newest_first`, and the choice depends on that order because it
 * takes the first match. The order itself comes from `version_sort_key`. Nothing is cached, so
 * each call asks the services again.
 */
#include "game/loaders/loader_versions.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "game/releases/code_host.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::loaders {

namespace {

using nlohmann::ordered_json;

// An optional "+" then decimal digits within 64 bits; anything else counts as 0.
std::uint64_t piece_number(std::string_view piece) {
    if (piece.starts_with('+')) {
        piece.remove_prefix(1);
    }
    if (piece.empty()) {
        return 0;
    }
    std::uint64_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') {
            return 0;
        }
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently.
        // UINT64_MAX is 18446744073709551615: with value 1844674407370955161 a digit 5 still fits,
        // while for a digit 6 the limit drops to 1844674407370955160 and the piece counts as 0.
        if (value > (UINT64_MAX - digit) / 10) {
            return 0;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Keeps empty pieces, so "1..2" gives "1", "" and "2", and gives at least one piece for whatever
// text. The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> split_any(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> pieces;
    while (true) {
        auto at = text.find_first_of(separators);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return pieces;
        }
        text = text.substr(at + 1);
    }
}

void sort_newest_first(std::vector<LoaderVersion>& versions) {
    // The arguments are swapped to sort downwards. Stable, because different texts can share a key
    // ("1.0+build.5" and "1.0"), and those keep the order the service listed them in.
    std::stable_sort(versions.begin(), versions.end(), [](LoaderVersion const& a, LoaderVersion const& b) {
        return version_sort_key(b.version) < version_sort_key(a.version);
    });
}

// The list is empty when the service's game list is readable and lacks the version.
bool game_list_lacks(std::string_view service, std::string_view minecraft, Fetcher const& fetcher) {
    auto bytes = fetcher(fmt::format("{}/versions/game", service));
    // Any doubt about the game list answers false, here and below. The caller then reports the
    // service's own refusal instead of claiming that the loader has nothing for this version.
    if (!bytes) {
        return false;
    }
    auto games = java::parse_document(*bytes);
    if (!games || !games->is_array() || games->empty()) {
        return false;
    }
    for (auto const& game : *games) {
        auto version = game.is_object() ? game.find("version") : game.end();
        // The object test has to come first: for anything but an object, `version` is only a
        // placeholder iterator that must not be read.
        if (!game.is_object() || version == game.end() || !version->is_string() ||
            base::trim_white_space(version->get_ref<std::string const&>()).empty()) {
            // One entry without a usable version makes the list unfit as proof of absence, even if
            // the other entries are fine.
            return false;
        }
        if (version->get_ref<std::string const&>() == minecraft) {
            return false;
        }
    }
    return true;
}

Result<std::vector<LoaderVersion>> forge_versions(std::string_view minecraft, Fetcher const& fetcher,
                                                  LoaderHosts const& hosts) {
    constexpr std::string_view k_artifact = "/net/minecraftforge/forge";
    // The metadata is required and its failure ends the call. The promotions further down are
    // optional: if they can't be fetched or read, `recommended` just stays empty.
    auto metadata = TRY(fetcher(fmt::format("{}{}/maven-metadata.xml", hosts.forge_maven, k_artifact)));
    std::string text = base::utf8_lossy(metadata);
    std::optional<std::string> recommended;
    if (auto promotions = fetcher(fmt::format("{}{}/promotions_slim.json", hosts.forge_files, k_artifact))) {
        if (auto parsed = java::parse_document(*promotions); parsed && parsed->is_object()) {
            auto promos = parsed->find("promos");
            if (promos != parsed->end() && promos->is_object()) {
                auto found = promos->find(fmt::format("{}-recommended", minecraft));
                if (found != promos->end() && found->is_string()) {
                    recommended = found->get<std::string>();
                }
            }
        }
    }
    std::vector<LoaderVersion> versions;
    // The dash belongs to the prefix: without it "1.20.1" would also take "1.20.10-50.0.0".
    std::string prefix = fmt::format("{}-", minecraft);
    // A view into `text`, which therefore has to stay alive and unchanged during the scan.
    std::string_view rest = text;
    // With its closing bracket the tag can't match "<versions>" or "<versioning>", which surround
    // the entries in the same document.
    constexpr std::string_view k_open = "<version>";
    constexpr std::string_view k_close = "</version>";
    auto start = rest.find(k_open);
    while (start != std::string_view::npos) {
        rest = rest.substr(start + k_open.size());
        // The piece ends at the next opening tag, so an entry that is never closed is dropped and
        // can't swallow its neighbour. For the last entry `next` is npos: the piece is then all
        // that remains, and the loop ends after it.
        auto next = rest.find(k_open);
        std::string_view piece = rest.substr(0, next);
        auto close = piece.find(k_close);
        if (close != std::string_view::npos) {
            std::string_view candidate = base::trim_white_space(piece.substr(0, close));
            if (!candidate.empty() && candidate.starts_with(prefix)) {
                std::string version(candidate.substr(prefix.size()));
                // Stable means not newer than the recommended build. With 47.1.0 recommended,
                // 47.1.3 is unstable while 47.1.0 and 47.0.1 are stable; with no recommendation
                // every build counts as stable. This must be worked out before `version` is moved
                // from.
                bool stable = !recommended || !(version_sort_key(*recommended) < version_sort_key(version));
                versions.push_back({std::move(version), stable});
            }
        }
        start = next;
    }
    sort_newest_first(versions);
    return versions;
}

Result<std::vector<LoaderVersion>> neoforge_versions(std::string_view minecraft, Fetcher const& fetcher,
                                                     LoaderHosts const& hosts) {
    // NeoForge's builds for 1.20.1 are published under the artifact "forge", with the Minecraft
    // version in front as Forge does it; for other versions the artifact is "neoforge".
    std::string_view artifact = minecraft == "1.20.1" ? "forge" : "neoforge";
    auto bytes = TRY(fetcher(fmt::format("{}/api/maven/versions/releases/net/neoforged/{}", hosts.neoforge_maven, artifact)));
    auto parsed = java::parse_document(base::utf8_lossy(bytes));
    if (!parsed) {
        return fail("NeoForge's version list: {}", parsed.error());
    }
    auto list = parsed->is_object() ? parsed->find("versions") : parsed->end();
    if (!parsed->is_object() || list == parsed->end() || !list->is_array()) {
        return fail("NeoForge's version list has no versions");
    }
    // Stays empty for a Minecraft version that has no matching NeoForge numbering, which yields an
    // empty list and not an error.
    std::optional<std::string> prefix;
    bool strip = false;
    if (minecraft == "1.20.1") {
        prefix = "1.20.1-";
        strip = true;
    } else {
        // NeoForge's numbers follow Minecraft's without the leading 1, and a missing third number
        // counts as 0: "1.21.1" gives "21.1.", "1.21" gives "21.0.", "26.1" gives "26.1.0.". The
        // final dot keeps "21.1." from matching "21.10.4". "1.21-pre1" has a piece that is no
        // plain number and gets no prefix.
        auto pieces = split_any(minecraft, ".");
        bool numbers = std::all_of(pieces.begin(), pieces.end(), [](auto p) { return base::parse_plain_u32(p).has_value(); });
        if (numbers && pieces.size() == 3) {
            prefix = pieces[0] == "1" ? fmt::format("{}.{}.", pieces[1], pieces[2])
                                      : fmt::format("{}.{}.{}.", pieces[0], pieces[1], pieces[2]);
        } else if (numbers && pieces.size() == 2) {
            prefix = pieces[0] == "1" ? fmt::format("{}.0.", pieces[1]) : fmt::format("{}.{}.0.", pieces[0], pieces[1]);
        }
    }
    std::vector<LoaderVersion> versions;
    if (!prefix) {
        return versions;
    }
    for (auto const& element : *list) {
        if (!element.is_string() || !element.get_ref<std::string const&>().starts_with(*prefix)) {
            continue;
        }
        std::string version = element.get<std::string>();
        // Has to happen before the dash test below: the dash in "1.20.1-47.1.106" would otherwise
        // mark each of these builds as unstable.
        if (strip) {
            version.erase(0, prefix->size());
        }
        bool stable = version.find('-') == std::string::npos;
        versions.push_back({std::move(version), stable});
    }
    sort_newest_first(versions);
    return versions;
}

}  // namespace

std::string_view loader_name(LoaderKind kind) {
    switch (kind) {
        case LoaderKind::Fabric: return "fabric";
        case LoaderKind::Quilt: return "quilt";
        case LoaderKind::Forge: return "forge";
        case LoaderKind::Neoforge: return "neoforge";
    }
    // Reached only by a value outside the enumeration; the switch covers all four loaders.
    return {};
}

Result<LoaderKind> parse_loader(std::string_view text) {
    std::string_view trimmed = base::trim_white_space(text);
    // Compares with the texts of `loader_name`, so the accepted spellings and the names given out
    // can't drift apart.
    for (LoaderKind kind : {LoaderKind::Fabric, LoaderKind::Quilt, LoaderKind::Forge, LoaderKind::Neoforge}) {
        if (base::equal_ignoring_ascii_case(trimmed, loader_name(kind))) {
            return kind;
        }
    }
    return fail("No mod loader {}: fabric, quilt, forge or neoforge.", trimmed);
}

VersionKey version_sort_key(std::string_view version) {
    VersionKey key;
    std::string_view core = version;
    std::optional<std::string_view> pre;
    if (auto dash = version.find('-'); dash != std::string_view::npos) {
        core = version.substr(0, dash);
        pre = version.substr(dash + 1);
    } else {
        core = version.substr(0, version.find('+'));
    }
    for (auto piece : split_any(core, ".")) {
        key.core.push_back(piece_number(piece));
    }
    if (pre) {
        key.release = false;
        for (auto piece : split_any(*pre, ".-+")) {
            key.pre.emplace_back(piece_number(piece), std::string(piece));
        }
    }
    return key;
}

namespace {

// One entry of a loader's version list: its "loader" object's "version", stable as the
// list says, or, when it doesn't say, when the version has no "-". None without a version.
std::optional<LoaderVersion> read_loader_version_entry(ordered_json const& element) {
    auto loader = element.is_object() ? element.find("loader") : element.end();
    if (!element.is_object() || loader == element.end() || !loader->is_object()) {
        return std::nullopt;
    }
    auto version = loader->find("version");
    if (version == loader->end() || !version->is_string()) {
        return std::nullopt;
    }
    std::string text_version = version->get<std::string>();
    // A "stable" that isn't a boolean is treated like a missing one, and the dash decides.
    auto stable = loader->find("stable");
    bool is_stable = stable != loader->end() && stable->is_boolean() ? stable->get<bool>()
                                                                     : text_version.find('-') == std::string::npos;
    return LoaderVersion{std::move(text_version), is_stable};
}

}  // namespace

Result<std::vector<LoaderVersion>> parse_loader_version_list(std::string_view text) {
    auto parsed = java::parse_document(text);
    if (!parsed) {
        return fail("The loader's version list: {}", parsed.error());
    }
    if (!parsed->is_array()) {
        return fail("The loader's version list is not a list");
    }
    std::vector<LoaderVersion> versions;
    for (auto const& element : *parsed) {
        // Entries without a version are skipped without an error, so one odd entry doesn't cost
        // the user the rest of the list.
        if (auto entry = read_loader_version_entry(element)) versions.push_back(std::move(*entry));
    }
    sort_newest_first(versions);
    return versions;
}

Result<std::vector<LoaderVersion>> forge_loader_versions(LoaderKind kind, std::string_view minecraft,
                                                         Fetcher const& fetcher, LoaderHosts const& hosts) {
    if (kind == LoaderKind::Forge) {
        return forge_versions(minecraft, fetcher, hosts);
    }
    // Every kind but Forge ends up here, so callers must send Fabric and Quilt elsewhere, as
    // `loader_versions` does.
    return neoforge_versions(minecraft, fetcher, hosts);
}

Result<std::vector<LoaderVersion>> loader_versions(LoaderKind kind, std::string_view minecraft,
                                                   Fetcher const& fetcher, LoaderHosts const& hosts) {
    std::vector<LoaderVersion> versions;
    if (kind == LoaderKind::Forge || kind == LoaderKind::Neoforge) {
        versions = TRY(forge_loader_versions(kind, minecraft, fetcher, hosts));
    } else {
        std::string const& service = kind == LoaderKind::Fabric ? hosts.fabric_meta : hosts.quilt_meta;
        std::string url = fmt::format("{}/versions/loader/{}", service, minecraft);
        auto bytes = fetcher(url);
        // The fetcher words a refusal in the window's language, so the status is
        // recognised in the same words.
        auto answered = [&](int status) {
            return i18n::tr_with("{url} answered {status}", {{"url", url}, {"status", std::to_string(status)}});
        };
        if (bytes) {
            versions = TRY(parse_loader_version_list(base::utf8_lossy(*bytes)));
        } else if (bytes.error() == answered(400) || bytes.error() == answered(404)) {
            // A 400 or 404 can mean that the service doesn't know this Minecraft version, so its
            // game list is asked as well. If that list lacks the version, `versions` stays empty
            // and the check at the end words the failure; otherwise the original answer is passed
            // on.
            if (!game_list_lacks(service, minecraft, fetcher)) {
                return fail(bytes.error());
            }
        } else {
            return fail(bytes.error());
        }
    }
    // Shared by all four loaders: a successful result from here holds at least one version.
    if (versions.empty()) {
        return fail(no_loader_text(kind, minecraft));
    }
    return versions;
}

std::string no_loader_text(LoaderKind kind, std::string_view minecraft) {
    return fmt::format("{} has no loader for Minecraft {}.", java::loader_display_name(kind), minecraft);
}

Result<std::string> choose_loader_version(LoaderKind kind, std::vector<LoaderVersion> const& versions,
                                        std::optional<std::string_view> wanted) {
    std::optional<std::string_view> trimmed;
    if (wanted) {
        trimmed = base::trim_white_space(*wanted);
    }
    // "latest" is the newest stable build; a Minecraft version whose loader has only
    // betas so far still gets the newest of them, the way the loader's own installer
    // does, rather than no loader at all.
    bool latest = !trimmed || *trimmed == "latest";
    // `trimmed` is read only when `latest` is false, and then it has a value. A named version must
    // match the listed text exactly; equal sort keys are not enough, so "1.0" doesn't pick
    // "1.0+build.5".
    for (LoaderVersion const& version : versions) {
        if (latest ? version.stable : version.version == *trimmed) return version.version;
    }
    // Reached for "latest" only when nothing in the list is stable; the front is then the newest
    // build, given a list sorted newest first.
    if (latest && !versions.empty()) return versions.front().version;
    return fail("{} has no loader {} for this Minecraft version.", java::loader_display_name(kind),
                wanted ? *wanted : std::string_view("latest"));
}

Result<Loader> resolve_loader_version(std::string_view loader, std::string_view minecraft,
                                      std::optional<std::string_view> wanted, Fetcher const& fetcher,
                                      LoaderHosts const& hosts) {
    // Read first, so an unknown loader name fails before any request is made.
    LoaderKind kind = TRY(parse_loader(loader));
    auto versions = TRY(loader_versions(kind, minecraft, fetcher, hosts));
    return Loader{kind, TRY(choose_loader_version(kind, versions, wanted))};
}

Fetcher loader_fetcher() {
    auto host = releases::CodeHost::standard();
    // Covers the addresses a server redirects to, while `https_only` below checks the address the
    // caller asks for; each leaves a gap without the other. The lambda holds its own copy of
    // `host`, so the fetcher outlives this function.
    host.redirect_schemes = http::RedirectSchemes::HttpsOnly;
    return forge_install::https_only([host](std::string const& url) { return releases::github_fetch(host, url); });
}

// Carries the loader's name but not its version; an instance without a loader leaves the field
// empty.
ContentTarget content_target(JavaGame const& java) {
    ContentTarget target{java.minecraft, std::nullopt};
    if (java.loader) {
        target.loader = std::string(loader_name(java.loader->kind));
    }
    return target;
}

}  // namespace varneth::loaders
