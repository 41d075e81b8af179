// Which SHA-256 a release archive must have, proved before anything is installed: the
// release's `SHA256SUMS`, with a detached Ed25519 signature over "varneth release
// {name}\n" followed by those exact bytes, checked against the release-signing public
// keys; or, for releases published before signing began, the built-in list of their
// digests. Plain releases are named by their tag and signed in `SHA256SUMS.sig`;
// Nightlies and Snapshots by their dated build tag, signed in `SHA256SUMS.v2.sig`; a
// game build's mod SDK by "sdk-" and the build's commit.
//
// Guarantees: the keys and the pre-signing list are parameters of every check (the
// built-in ones are public values; tests pass their own); no environment variable adds
// a key or skips a check. A broken key list counts as no key at all. Every failure is
// a finished sentence and the caller installs nothing.
// Thread rule: no state; the network checks block the calling thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/versions/version_tags.hpp"
#include "base/result.hpp"

namespace varneth::releases {

struct CodeHost;

using ReleaseKey = std::array<std::uint8_t, 32>;

// What a check trusts.
struct ReleaseTrust {
    std::vector<ReleaseKey> keys;
    // "<tag> <asset> <sha256>" lines; "#" lines and blank lines are comments.
    std::string pre_signing_list;

    // The keys and list built into this launcher for a repository: Varneth's own
    // repository has them, any other repository has none.
    static ReleaseTrust built_in(std::string_view repository);
};

// The built-in key list of a repository (empty for any repository but Varneth's).
std::vector<ReleaseKey> release_signing_keys(std::string_view repository);

// Keys from their text form: one standard base64 line per 32-byte key, "#" lines and
// blank lines skipped. Empty as a whole when any key line is bad.
std::vector<ReleaseKey> parse_release_keys(std::string_view text);

// The key text that release builds carry; builds for the test suite may trust one
// more key, never this text.
std::string_view production_release_key_text();

// The listed digest of a (tag, asset) pair, or none.
std::optional<std::string> pre_signing_digest(std::string_view list, std::string_view tag, std::string_view asset);

struct SumsEntry {
    // Lower-case hexadecimal, 64 digits.
    std::string digest;
    std::string file;

    bool operator==(SumsEntry const&) const = default;
};

// The entries of a `SHA256SUMS` text: 64 hexadecimal digits (stored in lower case),
// one space, then the file name or a space or "*" and the file name. Blank lines are
// skipped; any other line fails with "SHA256SUMS: {line quoted} is not `<sha256>
// <file>`".
Result<std::vector<SumsEntry>> parse_sha256_sums(std::string_view sums);

// The entries of `SHA256SUMS` once a line of the signature text verifies over the
// name and the sums with one of the keys.
Result<std::vector<SumsEntry>> verify_signed_sums(std::string_view name, std::string_view sums,
                                                  std::string_view signature, std::vector<ReleaseKey> const& keys);

// The signed digest of the asset under the name.
Result<std::string> signed_asset_digest(std::string_view name, std::string_view asset,
                                        std::optional<std::string_view> sums,
                                        std::optional<std::string_view> signature,
                                        std::vector<ReleaseKey> const& keys);

// `signed_asset_digest` for a plain release; Nightlies, snapshots and SDKs refused.
Result<std::string> stable_asset_digest(std::string_view tag, std::string_view asset,
                                        std::optional<std::string_view> sums,
                                        std::optional<std::string_view> signature,
                                        std::vector<ReleaseKey> const& keys);

// `signed_asset_digest` for a Nightly or Snapshot named by its dated build tag.
Result<std::string> dated_asset_digest(versions::ReleaseKind kind, std::string_view dated_tag, std::string_view asset,
                                       std::optional<std::string_view> sums,
                                       std::optional<std::string_view> signature,
                                       std::vector<ReleaseKey> const& keys);

// `signed_asset_digest` for the mod SDK of the build with that full commit.
Result<std::string> sdk_asset_digest(std::string_view commit, std::string_view asset,
                                     std::optional<std::string_view> sums,
                                     std::optional<std::string_view> signature,
                                     std::vector<ReleaseKey> const& keys);

// A plain release's asset: the pre-signing list first (nothing is fetched then), else
// `SHA256SUMS` and `SHA256SUMS.sig` of the release.
Result<std::string> release_asset_digest(CodeHost const& host, std::string_view tag, std::string_view asset,
                                         ReleaseTrust const& trust);

// `release_asset_digest` with what this launcher trusts for Varneth's repository.
Result<std::string> game_release_asset_digest(CodeHost const& host, std::string_view tag, std::string_view asset);

// A Nightly's or Snapshot's asset: `SHA256SUMS` and `SHA256SUMS.v2.sig` of the release
// the code host tags `code_host_tag`, checked under the dated tag.
Result<std::string> dated_release_asset_digest(CodeHost const& host, std::string_view code_host_tag,
                                               std::string_view dated_tag, std::string_view asset,
                                               std::vector<ReleaseKey> const& keys);

// Passes when the digests have one length and are equal ignoring ASCII case; else
// "{name} doesn't match its signed checksum (corrupted or tampered with), so it was
// not installed. Try again.".
Result<void> check_signed_digest(std::string_view name, std::string_view actual, std::string_view expected);

}  // namespace varneth::releases
