// Native mods installed straight from a code-host repository: a link parsed into a
// reference, resolved to an exact commit (and release bundle, when the release has
// one), the bundles downloaded or packed from the commit's source tree and checked like
// a registry mod, then installed into a home's `varneth-native-mods` with an origin
// record beside each. Every failure is a finished sentence for the user.
// Thread rule: blocks its caller (network and disk); install and removal hold the
// home's install lock, which is re-entrant for the thread that holds it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "content/native_mods/mod_origin.hpp"
#include "game/code_host_cache/github_cache.hpp"

namespace varneth::mod_browser::github {

struct GitHubRef {
    enum class Kind { Latest, DefaultBranch, Tag, Tree, Commit };
    std::string owner;
    std::string repo;
    Kind kind = Kind::Latest;
    // The tag, tree or commit name; empty for Latest and DefaultBranch.
    std::string name;

    bool operator==(GitHubRef const&) const = default;
};

struct GitHubAsset {
    std::string name;
    std::string url;
    // 64 lower-case hexadecimal digits, when the release lists a digest.
    std::optional<std::string> sha256;
};

struct GitHubSource {
    std::string owner;
    std::string repo;
    std::string commit;
    std::optional<std::string> tag{};
    std::optional<GitHubAsset> asset{};
};

struct GitHubBundle {
    std::string id;
    std::string version;
    std::filesystem::path file;
    std::string sha256;
};

// Where the code host answers: its API through a getter (an API path such as
// "repos/o/r" in, found, not found or a failure out), its web address (links and
// release downloads), its source archives, and the launcher's data folder whose
// `native/github/{commit}` stages the bundles.
using Getter = std::function<code_host_cache::CacheFetch(std::string const& path)>;
struct CodeHostPlace {
    Getter get;
    releases::CodeHost host;
    std::string archive_base;
    std::filesystem::path data_folder;

    // The anonymous getter over the standard code host, the endpoint table's archive
    // host, and the launcher's data folder.
    static CodeHostPlace standard();
};

// The link's reference, or "{link} is not a GitHub link: use {web}/<owner>/<repo>, or
// .../releases/tag/<tag>, .../tree/<ref> or .../commit/<sha>.".
Result<GitHubRef> parse_github_url(std::string_view link, std::string_view web);

// The reference to follow for an installed origin: the latest release when it came
// from one, else the head of the default branch.
GitHubRef origin_follow_ref(native_mods::Origin const& origin);

Result<GitHubSource> resolve_github_ref(GitHubRef const& ref, CodeHostPlace const& place);

// One bundle for a release asset; every native mod of the commit's tree otherwise.
Result<std::vector<GitHubBundle>> fetch_github_bundles(GitHubSource const& source, CodeHostPlace const& place);

// The wanted one, the only one, or every one with `all`; else the sentence naming them.
Result<std::vector<GitHubBundle>> pick_github_bundles(std::vector<GitHubBundle> const& bundles,
                                                      std::optional<std::string> const& wanted, bool all);

// Copies the bundle into the home's `varneth-native-mods`, writes its origin beside it
// and selects it; a same-named package that didn't come from the code host is refused.
Result<native_mods::Origin> install_github_bundle(std::filesystem::path const& home, GitHubSource const& source,
                                                  GitHubBundle const& bundle);

// False when the id has no origin (nothing is touched); the origin goes before the
// package, then, with `update_list`, the id leaves the selected list.
Result<bool> remove_github_bundle(std::filesystem::path const& home, std::string const& id, bool update_list);
// The command line's removal: `remove_github_bundle` with the selected list updated.
Result<bool> remove_github_mod(std::filesystem::path const& home, std::string const& id);

std::optional<native_mods::Origin> read_native_origin(std::filesystem::path const& home, std::string const& id);

// Every readable origin of the home, by id.
std::vector<native_mods::Origin> list_native_origins(std::filesystem::path const& home);

// Deletes the source's staging folder; failures are ignored.
void remove_github_staging(GitHubSource const& source, CodeHostPlace const& place);

// "{owner}/{repo} @ {tag}", or the commit's first 7 characters without a tag.
std::string origin_display(GitHubSource const& source);
std::string github_pin_display(native_mods::Origin const& origin);

// Where to read what is installed: the code host's page of the repository's tree at
// the exact commit, never at a tag that could move ("{web}/{owner}/{repo}/tree/{commit}").
std::string github_source_label(GitHubSource const& source, std::string_view web);
std::string github_source_label(native_mods::Origin const& origin, std::string_view web);
// "{owner}/{repo}".
std::string source_repo_label(GitHubSource const& source);

}  // namespace varneth::mod_browser::github
