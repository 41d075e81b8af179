/*
 * Turns a GitHub link into native mod bundles and installs them in, or removes them from, a game
 * home. A link is parsed to a `GitHubRef`, resolved to a `GitHubSource` fixed to one commit, and
 * fetched as checked ".vmod" files, either from a release asset or packed from the source archive.
 * These wait in a staging folder named by the commit until one is picked and installed. The
 * ".origin.json" record written beside an installed bundle marks it as one this code may replace
 * or remove.
 */
#include "content/mod_browser/github/github_bundles.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/file_copy.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/native_rules.hpp"
#include "content/native_projects/game_source.hpp"
#include "content/native_projects/native_projects.hpp"
#include "game/instances/removal.hpp"
#include "mod_package/download_checks/downloaded_file_check.hpp"
#include "mod_package/files/install_lock.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_packing.hpp"
#include "mod_package/files/package_picks.hpp"
#include "mod_package/manifest/entry_name.hpp"
#include "services/endpoints/endpoints.hpp"

namespace varneth::mod_browser::github {

namespace {

namespace fs = std::filesystem;
using code_host_cache::CacheFailed;
using code_host_cache::CacheFetch;
using code_host_cache::CacheFound;
using nlohmann::ordered_json;

// 64 MiB, or 67,108,864 bytes. `bundle_from_asset` spells the number out in its message, so the
// two change together.
constexpr std::uint64_t k_bundle_limit = 64ull * 1024 * 1024;
constexpr std::uint64_t k_source_limit = 256ull * 1024 * 1024;
// Levels searched below the archive's top folder. The top is visited with depth 6 and each step
// down takes one off, so a folder six levels down is still read, at depth 0, but its children are
// not.
constexpr int k_search_depth = 6;

// Compares ranges itself because std::isalnum depends on the locale and is undefined for negative
// char values.
bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string sha256_hex(std::string_view bytes) {
    base::Hasher hasher(base::DigestKind::Sha256);
    hasher.update(bytes);
    return hasher.finish_hex();
}

// Keeps an owner, a repository or a mod id to a single path segment: "/" is not among the allowed
// characters, and "." and ".." are refused because they would name another folder.
bool is_name_part(std::string_view text) {
    if (text.empty() || text == "." || text == "..") return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return is_alnum(c) || c == '-' || c == '.' || c == '_';
    });
}

// A tag or tree name: printable ASCII without the characters that would change a
// link or a path ("#", "%", "*", ":", "?", "@", "[", "\", "^", "~", space).
bool is_ref_name(std::string_view text) {
    if (text.empty() || text.find("..") != std::string_view::npos || text.front() == '/' || text.back() == '/') {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        // As unsigned char, bytes from 0x80 up fall beyond the last range instead of turning
        // negative. The gaps between the ranges are the refused characters, such as 0x3A for ":"
        // and 0x5E for "^".
        auto b = static_cast<unsigned char>(c);
        return b == 0x21 || b == 0x22 || b == 0x24 || (b >= 0x26 && b <= 0x29) || (b >= 0x2B && b <= 0x39) ||
               (b >= 0x3B && b <= 0x3E) || (b >= 0x41 && b <= 0x5A) || b == 0x5D || (b >= 0x5F && b <= 0x7D);
    });
}

// An empty text passes too; `parse_github_url` checks the length, 7 to 40, before it asks.
bool is_hex(std::string_view text) {
    return text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// Letters, digits, "-", ".", "/" and "_" stay; every other byte is percent-encoded.
std::string percent_encode_path(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (is_alnum(c) || c == '-' || c == '.' || c == '/' || c == '_') {
            out += c;
        } else {
            // The cast keeps a byte such as 0xC3 from being formatted as a negative number.
            // "v1.0+beta" comes out as "v1.0%2Bbeta".
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
    return out;
}

std::string web_without_www(std::string_view web) {
    std::string text(web);
    if (auto at = text.find("://www."); at != std::string::npos) text.erase(at + 3, 4);
    return text;
}

std::string with_www(std::string_view web) {
    std::string text = web_without_www(web);
    if (auto at = text.find("://"); at != std::string::npos) text.insert(at + 3, "www.");
    return text;
}

struct Found {
    std::shared_ptr<ordered_json const> body;
};
struct NotFound {};

// Keeps "not there" apart from "could not ask": a failed request becomes an error, while any
// answer that is neither found nor failed becomes `NotFound`. Callers rely on this to fall back,
// for example from the latest release to the default branch, only when GitHub really has nothing.
Result<std::variant<Found, NotFound>> ask(CodeHostPlace const& place, std::string const& path) {
    auto answer = place.get(path);
    if (auto const* found = std::get_if<CacheFound>(&answer)) return Found{found->body};
    if (auto const* failed = std::get_if<CacheFailed>(&answer)) return fail(releases::code_host_failure_text(failed->failure));
    return NotFound{};
}

std::string repo_base(GitHubRef const& ref) { return fmt::format("repos/{}/{}", ref.owner, ref.repo); }

// Resolves any name GitHub's commits endpoint takes, be it a branch, a tag or a shortened id, to
// the commit id that the rest of the code works with.
Result<std::string> commit_of(GitHubRef const& ref, std::string const& name, CodeHostPlace const& place) {
    auto answer = TRY(ask(place, fmt::format("{}/commits/{}", repo_base(ref), percent_encode_path(name))));
    auto const* found = std::get_if<Found>(&answer);
    if (!found) {
        return fail("{}/{} has no commit, tag or branch {}.", ref.owner, ref.repo, name);
    }
    auto const& body = *found->body;
    // The id goes on to name a staging folder and to complete the archive address, so an answer
    // that isn't a commit id stops here.
    if (!body.is_object() || !body.contains("sha") || !body["sha"].is_string() ||
        !native_projects::is_commit_id(body["sha"].get<std::string>())) {
        return fail("GitHub did not name the commit of {}.", name);
    }
    return body["sha"].get<std::string>();
}

// Takes two requests: the repository's record names the branch, then `commit_of` fixes it to a
// commit, so later steps see the same files even if the branch moves. With no asset set,
// `fetch_github_bundles` builds such a source from its archive.
Result<GitHubSource> default_branch(GitHubRef const& ref, CodeHostPlace const& place) {
    auto answer = TRY(ask(place, repo_base(ref)));
    auto const* found = std::get_if<Found>(&answer);
    if (!found) {
        return fail("{}/{} doesn't exist, or is private.", ref.owner, ref.repo);
    }
    auto const& body = *found->body;
    if (!body.is_object() || !body.contains("default_branch") || !body["default_branch"].is_string()) {
        return fail("GitHub did not name the default branch.");
    }
    auto commit = TRY(commit_of(ref, body["default_branch"].get<std::string>(), place));
    return GitHubSource{ref.owner, ref.repo, commit, std::nullopt, std::nullopt};
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return base::ascii_lower(a) == base::ascii_lower(b);
}

// The first ".vmod" asset downloaded from this very repository's releases.
std::optional<GitHubAsset> bundle_asset(ordered_json const& release, GitHubRef const& ref, CodeHostPlace const& place) {
    if (!release.contains("assets") || !release["assets"].is_array()) return std::nullopt;
    // The closing "/" ends the host name, so a longer host that merely begins with the same
    // letters doesn't match.
    auto prefix = web_without_www(place.host.web) + "/";
    for (auto const& asset : release["assets"]) {
        if (!asset.is_object()) continue;
        auto name = asset.value("name", ordered_json()).is_string() ? asset["name"].get<std::string>() : "";
        if (name.size() <= 4 || !name.ends_with(".vmod")) continue;
        if (!asset.contains("browser_download_url") || !asset["browser_download_url"].is_string()) continue;
        // A view into the string held by `release`, hence `get_ref` rather than a temporary copy;
        // `GitHubAsset` takes its own copy below.
        std::string_view url = asset["browser_download_url"].get_ref<std::string const&>();
        if (!url.starts_with(prefix)) continue;
        auto rest = url.substr(prefix.size());
        auto owner_end = rest.find('/');
        // GitHub treats owner and repository names without regard to case, so the link may be
        // written differently from the asset's address.
        if (owner_end == std::string_view::npos || !same_ignoring_case(rest.substr(0, owner_end), ref.owner)) continue;
        rest.remove_prefix(owner_end + 1);
        auto repo_end = rest.find('/');
        if (repo_end == std::string_view::npos || !same_ignoring_case(rest.substr(0, repo_end), ref.repo)) continue;
        if (!rest.substr(repo_end + 1).starts_with("releases/download/")) continue;
        GitHubAsset found{name, std::string(url), std::nullopt};
        if (asset.contains("digest") && asset["digest"].is_string()) {
            auto const& digest = asset["digest"].get_ref<std::string const&>();
            // A digest that is not hexadecimal is still compared, so it refuses the file
            // rather than letting it in unchecked.
            if (digest.size() == 71 && digest.starts_with("sha256:")) {
                // The 71 characters are the 7 of "sha256:" and 64 of digest. Lower case, because
                // `bundle_from_asset` compares the two digests as text.
                found.sha256 = base::ascii_lower(digest.substr(7));
            }
        }
        return found;
    }
    return std::nullopt;
}

// The commit is looked up even when the release carries a bundle, since it names the staging
// folder and goes into the origin record. A release without a ".vmod" asset is still a valid
// source: its asset stays empty and the bundles are built from the archive.
Result<GitHubSource> from_release(ordered_json const& release, GitHubRef const& ref, CodeHostPlace const& place) {
    if (!release.is_object() || !release.contains("tag_name") || !release["tag_name"].is_string()) {
        return fail("GitHub did not name the release's tag.");
    }
    auto tag = release["tag_name"].get<std::string>();
    auto asset = bundle_asset(release, ref, place);
    auto commit = TRY(commit_of(ref, tag, place));
    return GitHubSource{ref.owner, ref.repo, commit, tag, asset};
}

// Both ways of fetching stage here, and `remove_github_staging` deletes the whole folder.
fs::path staging_folder(GitHubSource const& source, CodeHostPlace const& place) {
    return place.data_folder / "native" / "github" / source.commit;
}

// Stores the bytes under their digest and checks them as a native bundle; a refused
// file is deleted.
Result<GitHubBundle> store_bundle(std::string_view bytes, fs::path const& folder) {
    auto sha256 = sha256_hex(bytes);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    // The first 16 digits of the digest name the file, so several bundles packed from one commit
    // lie side by side, and fetching the same bytes again replaces the same file.
    auto path = folder / (sha256.substr(0, 16) + ".vmod");
    if (auto written = base::write_file_atomic(path, bytes); !written) {
        return fail("{}", written.error());
    }
    // The check reads a file, not bytes, which is why the bundle is written first and has to be
    // deleted on each refusal below.
    auto facts = mod_package::download_checks::check_downloaded_file(
        mod_package::index::PackageKind{mod_package::index::PackageKind::NativeMod, {}}, path);
    if (!facts) {
        fs::remove(path, error);
        return fail("{}", facts.error());
    }
    // The id names the installed files: one that isn't a plain mod id never gets that far.
    auto id = facts->id.value_or("");
    if (!mod_package::manifest::is_valid_mod_id(id)) {
        fs::remove(path, error);
        return fail("{} isn't a mod id a file may be named by.", id);
    }
    return GitHubBundle{id, facts->version.value_or(""), path, sha256};
}

// Walks the tree depth first and appends to `found`. A folder that is itself a project ends the
// walk there, so a project nested inside another is not listed. An error in any folder ends the
// whole search rather than giving a partial list.
Result<void> find_native_mods(fs::path const& folder, int depth, std::vector<native_projects::NativeProject>& found) {
    if (auto project = TRY(native_projects::read_native_project(folder))) {
        found.push_back(std::move(*project));
        return {};
    }
    if (depth <= 0) return {};
    std::error_code error;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Separate from `error`, which steers the loop: a child whose type can't be read is passed
        // over and the walk goes on. Symbolic links are skipped as well, so the search can't leave
        // the unpacked tree or run in circles.
        std::error_code kind_error;
        if (!native_mods::is_project_search_folder(it->path()) || !it->is_directory(kind_error) ||
            it->is_symlink(kind_error)) {
            continue;
        }
        children.push_back(it->path());
    }
    // Set either by opening the folder, in which case the loop never ran, or by a failed step,
    // which ended it early.
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    // Directory order is unspecified; sorting makes the search order the same on every machine.
    std::sort(children.begin(), children.end());
    for (auto const& child : children) TRY(find_native_mods(child, depth - 1, found));
    return {};
}

// Unpacks the archive of the fixed commit, finds the projects in it and packs each into a staged
// bundle. One mod that fails its check or its packing fails the whole call, so the caller never
// gets a shortened list.
Result<std::vector<GitHubBundle>> bundles_from_tree(GitHubSource const& source, CodeHostPlace const& place) {
    auto staging = staging_folder(source, place);
    auto url = fmt::format("{}/{}/{}/tar.gz/{}", place.archive_base, source.owner, source.repo, source.commit);
    auto top = TRY(native_projects::unpack_source_archive(place.host, url, staging / "source", k_source_limit, {}));
    std::vector<native_projects::NativeProject> mods;
    TRY(find_native_mods(top, k_search_depth, mods));
    if (mods.empty()) {
        return fail("{} holds no native mod (varneth-mod.toml and Cargo.toml).", origin_display(source));
    }
    // Stable, so mods that share a name keep the order in which the sorted search found them.
    std::stable_sort(mods.begin(), mods.end(), [](auto const& a, auto const& b) { return a.name < b.name; });
    // Packing runs in a lambda called on the spot: a failure inside returns only from the lambda,
    // so the unpacked source is removed below whether packing worked or not.
    auto packed = [&]() -> Result<std::vector<GitHubBundle>> {
        std::vector<GitHubBundle> bundles;
        for (auto const& mod : mods) {
            // Packing checks the folder again; a folder that fails its check gives that
            // check's message after the mod's id, as packing it would.
            auto package = mod_package::files::check_package_layout(mod.folder);
            if (!package) {
                return fail("{}: {}", mod.name, package.error());
            }
            // Packed bytes take the same way as a downloaded asset, so `store_bundle` holds both
            // to the same check and the same id rule.
            std::function<Result<GitHubBundle>(std::string const&)> store = [&](std::string const& bytes) {
                return store_bundle(bytes, staging);
            };
            bundles.push_back(TRY(mod_package::files::pack_found_mod<GitHubBundle>({std::move(*package), mod.folder}, store)));
        }
        return bundles;
    }();
    std::error_code ignored;
    fs::remove_all(staging / "source", ignored);
    return packed;
}

Result<std::vector<GitHubBundle>> bundle_from_asset(GitHubSource const& source, GitHubAsset const& asset,
                                                    CodeHostPlace const& place) {
    auto staging = staging_folder(source, place);
    std::error_code error;
    fs::create_directories(staging, error);
    if (error) {
        return fail("{}: {}", staging.string(), error.message());
    }
    auto download = staging / (asset.name + ".download");
    auto fetched = native_projects::download_capped(place.host, asset.url, download, k_bundle_limit,
                                                    "The file is bigger than 64 MiB: not a native mod bundle.", {});
    // `fetched` has three outcomes: an error, false for a 404, and true with the file on disk.
    // Only the last is read; the others get an empty string that must not be used, which is why
    // `fetched` is examined before `bytes` below. The download itself is removed first, so none of
    // the returns leaves it behind.
    auto bytes = fetched && *fetched ? base::read_whole_file(download, k_bundle_limit) : Result<std::string>("");
    fs::remove(download, error);
    if (!fetched) {
        return fail("{}", fetched.error());
    }
    if (!*fetched) {
        return fail("{} answered 404", asset.url);
    }
    if (!bytes) {
        return fail("Download interrupted: {}", bytes.error());
    }
    // Compared before `store_bundle`, so bytes that differ from the listed digest are never stored
    // as a bundle. When the release lists no digest, only the check in `store_bundle` applies.
    if (asset.sha256 && sha256_hex(*bytes) != *asset.sha256) {
        return fail("{} does not match the checksum GitHub lists for it.", asset.name);
    }
    return std::vector<GitHubBundle>{TRY(store_bundle(*bytes, staging))};
}

fs::path native_folder(fs::path const& home) { return home / "varneth-native-mods"; }

fs::path native_origin_path(fs::path const& home, std::string const& id) {
    return native_folder(home) / (id + ".origin.json");
}

// Deleting a file that is already gone is no failure.
Result<void> remove_file(fs::path const& path) {
    std::error_code error;
    fs::remove(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return fail("{}: {}", path.string(), error.message());
    }
    return {};
}

// Gives "o/r @ v1.2" for a tagged source and "o/r @ 0123abc", the first seven characters of the
// commit, for any other.
std::string pin(std::string_view owner, std::string_view repo, std::optional<std::string> const& tag,
                std::string_view commit) {
    return fmt::format("{}/{} @ {}", owner, repo, tag ? *tag : std::string(commit.substr(0, 7)));
}

}  // namespace

CodeHostPlace CodeHostPlace::standard() {
    auto host = releases::CodeHost::standard();
    // The lambda holds its own copy of `host`, because it is called long after this function has
    // returned.
    return CodeHostPlace{[host](std::string const& path) { return code_host_cache::github_get_anonymous(host, path); },
                         host, endpoints::endpoint(endpoints::Endpoint::GithubCodeload),
                         native_mods::launcher_home_canonical()};
}

Result<GitHubRef> parse_github_url(std::string_view link, std::string_view web) {
    auto trimmed = std::string(base::trim_white_space(link));
    auto plain = web_without_www(web);
    auto refusal = [&] {
        return fail("{} is not a GitHub link: use {}/<owner>/<repo>, or .../releases/tag/<tag>, .../tree/<ref> or "
                    ".../commit/<sha>.",
                    trimmed, plain);
    };
    // A view into `trimmed`, which must therefore outlive it. It stays empty when neither form of
    // the base matches or nothing follows it.
    std::string_view path;
    for (auto const& prefix : {plain + "/", with_www(plain) + "/"}) {
        if (std::string_view(trimmed).starts_with(prefix)) path = std::string_view(trimmed).substr(prefix.size());
    }
    if (path.empty()) return refusal();
    path = path.substr(0, path.find_first_of("#?"));
    while (path.ends_with('/')) path.remove_suffix(1);
    auto owner_end = path.find('/');
    GitHubRef ref;
    ref.owner = std::string(path.substr(0, owner_end));
    auto rest = owner_end == std::string_view::npos ? std::string_view() : path.substr(owner_end + 1);
    auto repo_end = rest.find('/');
    ref.repo = std::string(rest.substr(0, repo_end));
    // Done before the name check, so a repository called just ".git" becomes empty and is refused.
    if (ref.repo.ends_with(".git")) ref.repo.resize(ref.repo.size() - 4);
    if (!is_name_part(ref.owner) || !is_name_part(ref.repo)) return refusal();
    auto tail = repo_end == std::string_view::npos ? std::string_view() : rest.substr(repo_end + 1);
    // Changes `ref` only when both the prefix and the name fit, so the attempts can be chained
    // with "||". A commit needs 7 to 40 hexadecimal digits and is stored in lower case; tags and
    // trees keep their case and may contain "/", as in "tree/feature/x".
    auto named = [&](std::string_view prefix, GitHubRef::Kind kind) {
        if (!tail.starts_with(prefix)) return false;
        auto name = tail.substr(prefix.size());
        if (kind == GitHubRef::Kind::Commit ? (name.size() < 7 || name.size() > 40 || !is_hex(name))
                                            : !is_ref_name(name)) {
            return false;
        }
        ref.kind = kind;
        ref.name = kind == GitHubRef::Kind::Commit ? base::ascii_lower(name) : std::string(name);
        return true;
    };
    // A bare repository link means the latest release, not the default branch;
    // `resolve_github_ref` falls back to the branch when there is no release.
    if (tail.empty() || tail == "releases" || tail == "releases/latest") {
        ref.kind = GitHubRef::Kind::Latest;
        return ref;
    }
    if (named("releases/tag/", GitHubRef::Kind::Tag) || named("tree/", GitHubRef::Kind::Tree) ||
        named("commit/", GitHubRef::Kind::Commit)) {
        return ref;
    }
    return refusal();
}

// Decides what an installed mod is compared with later: one that came with a release tag follows
// the latest release, one without a tag follows the default branch. The installed tag itself isn't
// carried over, so the name stays empty.
GitHubRef origin_follow_ref(native_mods::Origin const& origin) {
    return GitHubRef{origin.owner, origin.repo,
                     origin.tag ? GitHubRef::Kind::Latest : GitHubRef::Kind::DefaultBranch, {}};
}

// Fixes every kind of reference to one commit, so that fetching, staging and the origin record all
// speak of the same files. Only a release can add a tag and an asset.
Result<GitHubSource> resolve_github_ref(GitHubRef const& ref, CodeHostPlace const& place) {
    auto plain = [&](std::string const& commit) {
        return GitHubSource{ref.owner, ref.repo, commit, std::nullopt, std::nullopt};
    };
    switch (ref.kind) {
        case GitHubRef::Kind::Latest: {
            auto answer = TRY(ask(place, repo_base(ref) + "/releases/latest"));
            // The fallback below is for a repository without a latest release; a failed request
            // has already left through `TRY` and never turns into a branch build.
            if (auto const* found = std::get_if<Found>(&answer)) return from_release(*found->body, ref, place);
            return default_branch(ref, place);
        }
        case GitHubRef::Kind::DefaultBranch: return default_branch(ref, place);
        case GitHubRef::Kind::Tag: {
            auto answer = TRY(ask(place, repo_base(ref) + "/releases/tags/" + percent_encode_path(ref.name)));
            if (auto const* found = std::get_if<Found>(&answer)) return from_release(*found->body, ref, place);
            // A tag may exist without a release. Its commit is then used like any other, with no
            // tag in the source, so `origin_display` shows the short commit.
            return plain(TRY(commit_of(ref, ref.name, place)));
        }
        case GitHubRef::Kind::Tree:
        case GitHubRef::Kind::Commit: return plain(TRY(commit_of(ref, ref.name, place)));
    }
    // The switch returns for each kind it names; this answers a value outside them.
    return fail("Unknown GitHub reference.");
}

Result<std::vector<GitHubBundle>> fetch_github_bundles(GitHubSource const& source, CodeHostPlace const& place) {
    if (source.asset) return bundle_from_asset(source, *source.asset, place);
    return bundles_from_tree(source, place);
}

// A wanted id comes before `all`: with bundles "a" and "b", asking for "b" gives only "b" even
// when `all` is set. Without an id, a single bundle needs no choice, several need `all`, and an
// empty list ends in the message about 0 mods.
Result<std::vector<GitHubBundle>> pick_github_bundles(std::vector<GitHubBundle> const& bundles,
                                                      std::optional<std::string> const& wanted, bool all) {
    std::string ids;
    for (auto const& bundle : bundles) ids += (ids.empty() ? "" : ", ") + bundle.id;
    if (wanted) {
        for (auto const& bundle : bundles) {
            if (bundle.id == *wanted) return std::vector<GitHubBundle>{bundle};
        }
        return fail("No mod {} there. It holds: {}.", *wanted, ids);
    }
    if (bundles.size() == 1 || (all && !bundles.empty())) return bundles;
    return fail("It holds {} mods: {}. Pick one (--mod ID) or install them all (--all).", bundles.size(), ids);
}

Result<native_mods::Origin> install_github_bundle(fs::path const& home, GitHubSource const& source,
                                                  GitHubBundle const& bundle) {
    // Held until the function returns, so the test for an existing bundle, the copy, the record
    // and the mods list all fall under one hold.
    auto guard = TRY(instances::hold_instance_content(home));
    auto target = native_folder(home) / (bundle.id + ".vmod");
    std::error_code error;
    // `symlink_status` doesn't follow links, so even a link that points nowhere counts as
    // something in the way. A file without an origin record was put there by other means and is
    // not overwritten; one with a record is replaced, which is how an update works.
    if (fs::symlink_status(target, error).type() != fs::file_type::not_found && !read_native_origin(home, bundle.id)) {
        return fail("{} is already installed and not from GitHub: remove it first.", bundle.id);
    }
    fs::create_directories(native_folder(home), error);
    if (error) {
        return fail("{}", error.message());
    }
    if (auto copied = base::copy_file_replacing(bundle.file, target); !copied) {
        return fail(std::move(copied.error().text));
    }
    native_mods::Origin origin{bundle.id,     bundle.version, source.owner,
                               source.repo,   source.tag,     source.commit,
                               source.asset ? std::optional(source.asset->name) : std::nullopt, bundle.sha256};
    auto record = native_origin_path(home, bundle.id);
    // Once this is on disk, `read_native_origin` finds the bundle, and later installs and removals
    // accept it as theirs.
    if (auto written = base::write_file_atomic(record, native_mods::write_origin(origin)); !written) {
        return fail("{}", written.error());
    }
    TRY(set_in_mods_list(home, bundle.id, ModsListChange::Add));
    // The staged file goes only after every step has worked, so a failed install can be tried
    // again with the same bundle. After a success `bundle.file` no longer exists, and installing
    // into another home needs a new fetch. A failed deletion is ignored.
    fs::remove(bundle.file, error);
    return origin;
}

Result<bool> remove_github_bundle(fs::path const& home, std::string const& id, bool update_list) {
    auto guard = TRY(instances::hold_instance_content(home));
    // Returns false and touches nothing when there is no origin record, so a bundle the user
    // placed by hand is left alone. `read_native_origin` also turns away ids that aren't plain
    // names before they reach the paths below.
    if (!read_native_origin(home, id)) {
        return false;
    }
    TRY(remove_file(native_origin_path(home, id)));
    TRY(remove_file(native_folder(home) / (id + ".vmod")));
    // With `update_list` false the entry stays in the mods list, and only the two files go.
    if (update_list) {
        TRY(set_in_mods_list(home, id, ModsListChange::Remove));
    }
    return true;
}

Result<bool> remove_github_mod(fs::path const& home, std::string const& id) {
    return remove_github_bundle(home, id, true);
}

std::optional<native_mods::Origin> read_native_origin(fs::path const& home, std::string const& id) {
    // The id becomes part of a file name, so one with "/" in it, or "..", is answered as not
    // installed without looking at the disk.
    if (!is_name_part(id)) return std::nullopt;
    std::error_code error;
    fs::directory_entry entry(native_origin_path(home, id), error);
    if (error) return std::nullopt;
    return native_mods::origin_file(entry);
}

std::vector<native_mods::Origin> list_native_origins(fs::path const& home) {
    std::vector<native_mods::Origin> origins;
    std::error_code error;
    // A home without the folder gives an empty list, not an error: the iterator fails to open and
    // the loop never runs. Records `origin_file` can't make sense of are left out in the same
    // quiet way.
    for (fs::directory_iterator it(native_folder(home), error), end; !error && it != end; it.increment(error)) {
        if (!it->path().filename().string().ends_with(".origin.json")) continue;
        if (auto origin = native_mods::origin_file(*it)) origins.push_back(std::move(*origin));
    }
    std::sort(origins.begin(), origins.end(), [](auto const& a, auto const& b) { return a.id < b.id; });
    return origins;
}

void remove_github_staging(GitHubSource const& source, CodeHostPlace const& place) {
    // An empty commit would make the path name the shared "native/github" folder, and `remove_all`
    // would take the staging of every other source with it.
    if (!native_projects::is_commit_id(source.commit)) return;
    std::error_code ignored;
    fs::remove_all(staging_folder(source, place), ignored);
}

std::string origin_display(GitHubSource const& source) {
    return pin(source.owner, source.repo, source.tag, source.commit);
}

std::string github_pin_display(native_mods::Origin const& origin) {
    return pin(origin.owner, origin.repo, origin.tag, origin.commit);
}

namespace {

// Uses the full commit rather than a tag or branch, so the address keeps showing the files that
// were installed.
std::string tree_address(std::string_view web, std::string_view owner, std::string_view repo, std::string_view commit) {
    return fmt::format("{}/{}/{}/tree/{}", web, owner, repo, commit);
}

}  // namespace

std::string github_source_label(GitHubSource const& source, std::string_view web) {
    return tree_address(web, source.owner, source.repo, source.commit);
}

std::string github_source_label(native_mods::Origin const& origin, std::string_view web) {
    return tree_address(web, origin.owner, origin.repo, origin.commit);
}

std::string source_repo_label(GitHubSource const& source) { return fmt::format("{}/{}", source.owner, source.repo); }

}  // namespace varneth::mod_browser::github
