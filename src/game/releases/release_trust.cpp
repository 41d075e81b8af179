/*
 * Finds the SHA-256 digest that a release archive must have. Unless the release is in the list
 * trusted without a signature, the digest comes from its signed SHA256SUMS: the fetching functions
 * get the sums and a signature from the code host, the functions for stable, dated and SDK builds
 * settle which name must have been signed, and verify_signed_sums checks the signature over that
 * name and the sums before parsing them. check_signed_digest is the matching last step, comparing
 * that digest with the one computed from an archive. No state is kept between calls.
 */
#include "game/releases/release_trust.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "game/releases/code_host.hpp"
#include "game/versions/version_tags.hpp"
#include "base/text.hpp"
#include "base/minisign.hpp"
#include "archives/zip_archive.hpp"

namespace varneth::releases {

namespace {

// Varneth's release-signing public key. Only public halves are ever built in.
constexpr std::string_view k_production_keys =
    "# Varneth release-signing public keys, one standard base64 Ed25519 key per line.\n"
    "# A release's SHA256SUMS.sig (or SHA256SUMS.v2.sig) holds a signature over\n"
    "# \"varneth release {name}\\n\" followed by the bytes of its SHA256SUMS.\n"
    "# Add a new key before the first release it signs; never remove one still in use.\n"
    "MngjhZibUCYEYVRCaEk+6msdrKwlji6CXWDNlZ82CQw=\n";

// Releases published before signing began, with the digests of their archives. None is
// listed: every release goes through its signed SHA256SUMS, and one without is refused.
constexpr std::string_view k_pre_signing_list =
    "# Releases published before Varneth signed its checksums, with the SHA-256 of each\n"
    "# archive as published then. These are trusted without a signature, exactly for\n"
    "# the (tag, asset) pairs listed here: \"<tag> <asset> <sha256>\", one per line.\n"
    "# Nothing is ever added for a release published after signing began.\n";

// Calls `each` with every line, without its "\n". A final line break adds no empty line: "a\n"
// gives just "a", while "a\n\nb" gives "a", "" and "b". The callback can't stop the loop, so
// callers that are done early keep a flag and return at once for the remaining lines.
template <class Each>
void for_each_line(std::string_view text, Each each) {
    while (!text.empty()) {
        auto end = text.find('\n');
        each(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads 64 hex digits, a space, an optional second space or "*", and the file name. The minimum of
// 66 is 64 digits, the space and one more character. Just one marker is removed, so further spaces
// belong to the name; a line whose 66th character is only the marker leaves an empty name and is
// refused. The digest is lowered so that entries compare alike however the list was written.
std::optional<SumsEntry> parse_sums_line(std::string_view line) {
    if (line.size() < 66 || !std::all_of(line.begin(), line.begin() + 64, is_hex) || line[64] != ' ') {
        return std::nullopt;
    }
    std::string_view file = line.substr(65);
    if (!file.empty() && (file.front() == ' ' || file.front() == '*')) {
        file.remove_prefix(1);
    }
    if (file.empty()) {
        return std::nullopt;
    }
    SumsEntry entry;
    entry.digest = base::ascii_lower(line.substr(0, 64));
    entry.file = std::string(file);
    return entry;
}

// The view points into the caller's string, so the optional passed in must outlive every use of
// the result.
std::optional<std::string_view> view_of(std::optional<std::string> const& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

}  // namespace

// Any repository but the product's gets no keys and an empty list, so none of its archives can be
// given a digest: trust isn't inherited by a fork or a mirror.
ReleaseTrust ReleaseTrust::built_in(std::string_view repository) {
    if (repository != k_product_repository) {
        return ReleaseTrust{};
    }
    return ReleaseTrust{release_signing_keys(repository), std::string(k_pre_signing_list)};
}

std::vector<ReleaseKey> release_signing_keys(std::string_view repository) {
    if (repository != k_product_repository) {
        return {};
    }
    std::string text(k_production_keys);
#ifdef VARNETH_TEST_RELEASE_KEY
    // Builds for the test suite also trust the test key whose secret half lives among
    // the test fixtures; release builds are configured without it.
    text += VARNETH_TEST_RELEASE_KEY "\n";
#endif
    return parse_release_keys(text);
}

// All or nothing: one line that isn't base64 of exactly 32 bytes discards the good keys too.
// verify_signed_sums then refuses with its "no release key" text, so a damaged key list stops
// installs instead of quietly working with fewer keys. Blank lines and "#" lines are skipped.
std::vector<ReleaseKey> parse_release_keys(std::string_view text) {
    std::vector<ReleaseKey> keys;
    bool broken = false;
    for_each_line(text, [&](std::string_view line) {
        line = base::trim_white_space(line);
        if (line.empty() || line.starts_with('#')) {
            return;
        }
        auto bytes = base::base64_decode(line);
        if (!bytes || bytes->size() != 32) {
            broken = true;
            return;
        }
        ReleaseKey key;
        std::copy(bytes->begin(), bytes->end(), key.begin());
        keys.push_back(key);
    });
    return broken ? std::vector<ReleaseKey>{} : keys;
}

std::string_view production_release_key_text() {
    return k_production_keys;
}

// Looks for a line whose first two fields equal the tag and the asset exactly; the first match
// wins. The digest is returned as written, in either case, which check_signed_digest allows for.
std::optional<std::string> pre_signing_digest(std::string_view list, std::string_view tag, std::string_view asset) {
    std::optional<std::string> found;
    for_each_line(list, [&](std::string_view line) {
        line = base::trim_white_space(line);
        if (found || line.empty() || line.starts_with('#')) {
            return;
        }
        std::vector<std::string_view> fields;
        // Takes at most three fields, split at spaces or tabs. Trimming the rest each time makes a
        // run of blanks count as one separator; anything after the third field is ignored, and a
        // line with fewer than three can't match.
        while (!line.empty() && fields.size() < 3) {
            auto end = line.find_first_of(" \t");
            fields.push_back(line.substr(0, end));
            line = end == std::string_view::npos ? std::string_view() : base::trim_white_space(line.substr(end));
        }
        if (fields.size() == 3 && fields[0] == tag && fields[1] == asset) {
            found = std::string(fields[2]);
        }
    });
    return found;
}

// Succeeds when any line of the signature file verifies under any of the keys. This lets a release
// carry signatures from an old and a new key while keys are being changed. Lines that aren't
// base64 are passed over, not treated as errors.
Result<std::vector<SumsEntry>> verify_signed_sums(std::string_view name, std::string_view sums,
                                                  std::string_view signature, std::vector<ReleaseKey> const& keys) {
    if (keys.empty()) {
        return fail("This build has no release key built in, so it can't check downloads: none are installed.");
    }
    // The name is part of the signed bytes, so the sums and signature of one release fail under
    // another's name. For "v1" the message is "varneth release v1\n" and then the sums byte for
    // byte; normalising line ends beforehand would break the signature.
    std::string message = fmt::format("varneth release {}\n", name);
    message.append(sums);
    // Views `message` without copying it, so the string must not change from here until the loop
    // is done.
    std::span<std::uint8_t const> message_bytes(reinterpret_cast<std::uint8_t const*>(message.data()), message.size());
    bool verified = false;
    for_each_line(signature, [&](std::string_view line) {
        if (verified) {
            return;
        }
        auto bytes = base::base64_decode(base::trim_white_space(line));
        if (!bytes) {
            return;
        }
        for (ReleaseKey const& key : keys) {
            if (base::ed25519_verify(key, *bytes, message_bytes)) {
                verified = true;
                return;
            }
        }
    });
    if (!verified) {
        return fail(
            "{}'s signature doesn't match Varneth's release key, so it was not installed. The download may have been "
            "tampered with: please report it on Discord or GitHub.",
            name);
    }
    // Checked after the signature and before parsing, because parsed names and bad lines end up in
    // messages shown to the player.
    if (!base::is_valid_utf8(sums)) {
        return fail("{} is not text", "SHA256SUMS");
    }
    return parse_sha256_sums(sums);
}

// Strict on purpose of completeness: the first line that can't be read fails the whole list and is
// quoted in the error, so a caller never works from a partial one. Blank lines are skipped, and
// empty input gives an empty list, not a failure.
Result<std::vector<SumsEntry>> parse_sha256_sums(std::string_view sums) {
    std::vector<SumsEntry> entries;
    std::optional<std::string> bad_line;
    for_each_line(sums, [&](std::string_view line) {
        if (bad_line || base::trim_white_space(line).empty()) {
            return;
        }
        // A SHA256SUMS written with CRLF line ends reads as one with LF line ends.
        if (line.ends_with('\r')) {
            // Without this the "\r" would stay at the end of the file name, and the exact
            // comparison in signed_asset_digest would not find the asset.
            line.remove_suffix(1);
        }
        if (auto entry = parse_sums_line(line)) {
            entries.push_back(std::move(*entry));
        } else {
            bad_line = std::string(line);
        }
    });
    if (bad_line) {
        return fail("{}: {} is not `<sha256>  <file>`", "SHA256SUMS", base::quoted_text(*bad_line));
    }
    return entries;
}

// The shared last step for stable, dated and SDK builds; `name` must be the exact text that was
// signed. A missing sums file or signature is refused before any key is looked at.
Result<std::string> signed_asset_digest(std::string_view name, std::string_view asset,
                                        std::optional<std::string_view> sums,
                                        std::optional<std::string_view> signature,
                                        std::vector<ReleaseKey> const& keys) {
    if (!sums || !signature) {
        return fail("{} is not signed, and Varneth installs only signed releases: pick a newer version.", name);
    }
    auto entries = TRY(verify_signed_sums(name, *sums, *signature, keys));
    for (SumsEntry const& entry : entries) {
        // Names are compared byte for byte, case included, and the first entry wins if an asset is
        // listed twice.
        if (entry.file == asset) {
            return entry.digest;
        }
    }
    return fail("{} is not in {}'s signed checksums, so it was not installed.", asset, name);
}

// The kind of tag is checked before the signature, so even a correctly signed Nightly, snapshot or
// SDK is refused on this path. "snapshot" and "snapshot-abc" are both caught, while "snapshots"
// goes on to the signature check.
Result<std::string> stable_asset_digest(std::string_view tag, std::string_view asset,
                                        std::optional<std::string_view> sums,
                                        std::optional<std::string_view> signature,
                                        std::vector<ReleaseKey> const& keys) {
    if (versions::is_nightly_tag(tag)) {
        return fail("{} is a Nightly build: only a launcher with Nightly turned on installs it.", tag);
    }
    if (tag == "snapshot" || tag.starts_with("snapshot-")) {
        return fail("{} is a snapshot build: only `varneth-launcher install {}` installs it.", tag, tag);
    }
    if (tag.starts_with("sdk-")) {
        return fail("{} is a mod SDK, not a game release: it is never installed as the game.", tag);
    }
    return signed_asset_digest(tag, asset, sums, signature, keys);
}

// `dated_tag` is the name the signature must cover. Its form is checked first, so a bare channel
// name, which would not tell one build from the next, can't stand in for a build.
Result<std::string> dated_asset_digest(versions::ReleaseKind kind, std::string_view dated_tag, std::string_view asset,
                                       std::optional<std::string_view> sums,
                                       std::optional<std::string_view> signature,
                                       std::vector<ReleaseKey> const& keys) {
    if (!versions::is_dated_build_tag(kind, dated_tag)) {
        return fail("{} doesn't name a {} build's date and commit, so it can't be checked: not installed.",
                    base::quoted_text(dated_tag), kind == versions::ReleaseKind::Nightly ? "Nightly" : "Snapshot");
    }
    // Tested here, ahead of signed_asset_digest, only to give this case its own explanation;
    // missing sums still get the general refusal there.
    if (!signature) {
        return fail(
            "{} has no {} (its signature for this exact build): it was published before Nightlies were signed for "
            "their own version, so it can't be checked and was not installed. Pick a Nightly published since then; "
            "`varneth-server rollback` still goes back to a build a server already has.",
            dated_tag, "SHA256SUMS.v2.sig");
    }
    return signed_asset_digest(dated_tag, asset, sums, signature, keys);
}

Result<std::string> sdk_asset_digest(std::string_view commit, std::string_view asset,
                                     std::optional<std::string_view> sums,
                                     std::optional<std::string_view> signature,
                                     std::vector<ReleaseKey> const& keys) {
    // Only lower-case digits pass, unlike is_hex: the commit goes unchanged into the signed name
    // "sdk-{commit}", where a capital letter would make a different message. A shortened commit is
    // refused for the same reason.
    bool full_commit = commit.size() == 40 && std::all_of(commit.begin(), commit.end(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                       });
    if (!full_commit) {
        return fail("{} is not a game build's full commit, so its SDK can't be checked.", base::quoted_text(commit));
    }
    return signed_asset_digest(fmt::format("sdk-{}", commit), asset, sums, signature, keys);
}

Result<std::string> release_asset_digest(CodeHost const& host, std::string_view tag, std::string_view asset,
                                         ReleaseTrust const& trust) {
    // A listed pair is answered before any request is made, and skips the tag checks of
    // stable_asset_digest as well.
    if (auto listed = pre_signing_digest(trust.pre_signing_list, tag, asset)) {
        return *listed;
    }
    auto sums = TRY(github_fetch_optional(host, host.release_download_url(tag, "SHA256SUMS")));
    auto signature = TRY(github_fetch_optional(host, host.release_download_url(tag, "SHA256SUMS.sig")));
    // `sums` and `signature` are named locals because view_of only points into them. An absent
    // file arrives as an empty optional and becomes the "not signed" refusal, whereas a failed
    // request has already returned its own error.
    return stable_asset_digest(tag, asset, view_of(sums), view_of(signature), trust.keys);
}

Result<std::string> game_release_asset_digest(CodeHost const& host, std::string_view tag, std::string_view asset) {
    return release_asset_digest(host, tag, asset, ReleaseTrust::built_in(k_product_repository));
}

// Works with two tags: the files are fetched under `code_host_tag`, but the signature must cover
// `dated_tag`. If the code host's tag has moved on to another build in the meantime, its files
// don't verify under the expected name and the install is refused.
Result<std::string> dated_release_asset_digest(CodeHost const& host, std::string_view code_host_tag,
                                               std::string_view dated_tag, std::string_view asset,
                                               std::vector<ReleaseKey> const& keys) {
    // The channel comes from the code host's tag and decides which form `dated_tag` must have.
    // Stable is turned away before anything is fetched, since such releases are checked through
    // release_asset_digest.
    versions::ReleaseKind kind = versions::release_channel_of_tag(code_host_tag);
    if (kind == versions::ReleaseKind::Stable) {
        return fail("{} is not a Varneth release.", code_host_tag);
    }
    auto sums = TRY(github_fetch_optional(host, host.release_download_url(code_host_tag, "SHA256SUMS")));
    auto signature = TRY(github_fetch_optional(host, host.release_download_url(code_host_tag, "SHA256SUMS.v2.sig")));
    return dated_asset_digest(kind, dated_tag, asset, view_of(sums), view_of(signature), keys);
}

// Ignores letter case because a digest may reach it unlowered, for example from the pre-signing
// list. `name` serves only the message.
Result<void> check_signed_digest(std::string_view name, std::string_view actual, std::string_view expected) {
    if (!base::equal_ignoring_ascii_case(actual, expected)) {
        return fail("{} doesn't match its signed checksum (corrupted or tampered with), so it was not installed. "
                    "Try again.",
                    name);
    }
    return {};
}

}  // namespace varneth::releases
