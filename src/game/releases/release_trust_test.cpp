/*
 * Tests the release digest checks from the bottom up: key text and sums parsing, signature
 * verification, the wrappers for each kind of release, and last the lookups that fetch over HTTP
 * from a loopback code host. The signature tests share one set of fixture files read from disk.
 * Signatures cover exact bytes, so any edit to the sums fixture breaks the tests that expect a
 * success. Many refusals are compared as whole sentences, so rewording an error message means
 * changing it here too.
 */
#include "game/releases/release_trust.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/releases/code_host.hpp"
#include "support/fake_code_host.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::releases {
namespace {

// Made by tests/fixtures/releases/generate.py: SHA256SUMS signed for v2026.10.12 (in
// SHA256SUMS.sig, after a comment and a signature by another key) and for the Nightly
// nightly-2026-10-12-1a2b3c4 (in SHA256SUMS.v2.sig), with the test release key.
std::string trust_fixture(std::string const& name) {
    return base::read_whole_file(testing::fixture_folder() / "releases" / name).value();
}

std::vector<ReleaseKey> test_keys() {
    return parse_release_keys(trust_fixture("release-test-key.pub"));
}

constexpr char const* k_archive = "varneth-linux-x86_64.tar.gz";
constexpr char const* k_stable = "v2026.10.12";
constexpr char const* k_nightly = "nightly-2026-10-12-1a2b3c4";
// Follows the name that was checked, so an expected error is built as the name plus this text.
constexpr char const* k_key_sentence =
    "'s signature doesn't match Varneth's release key, so it was not installed. The download may have been "
    "tampered with: please report it on Discord or GitHub.";

std::string archive_digest() {
    std::string sums = trust_fixture("SHA256SUMS");
    // The archive is the fixture's first entry, so its digest is the first 64 characters. Cutting
    // it out directly keeps the expected value independent of `parse_sha256_sums`.
    return sums.substr(0, 64);
}

TEST(ReleaseTrust, SignedSumsVerifyOnlyForTheirOwnName) {
    std::string sums = trust_fixture("SHA256SUMS");
    std::string signature = trust_fixture("SHA256SUMS.sig");
    auto entries = verify_signed_sums(k_stable, sums, signature, test_keys());
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0], (SumsEntry{archive_digest(), k_archive}));
    EXPECT_EQ((*entries)[1].file, "varneth-server-linux-x86_64.tar.gz");

    // Only the name differs here. The signed message begins with the name, so a signature made for
    // v2026.10.12 can't be carried over to v2026.10.13.
    auto moved = verify_signed_sums("v2026.10.13", sums, signature, test_keys());
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), std::string("v2026.10.13") + k_key_sentence);

    // One line that fits one key is enough, so a file signed by two keys serves launchers that
    // hold either of them.
    auto other_key = verify_signed_sums(k_stable, sums, signature, parse_release_keys(trust_fixture("other-key.pub")));
    EXPECT_TRUE(other_key) << "the second line is the other key's signature";

    // The extra newline would add no entry, since blank lines are skipped, but it changes the
    // signed bytes. The refusal shows that the signature covers the raw text, not the parsed
    // entries.
    auto tampered = verify_signed_sums(k_stable, sums + "\n", signature, test_keys());
    ASSERT_FALSE(tampered);
    EXPECT_EQ(tampered.error(), std::string(k_stable) + k_key_sentence);

    auto no_keys = verify_signed_sums(k_stable, sums, signature, {});
    ASSERT_FALSE(no_keys);
    EXPECT_EQ(no_keys.error(),
              "This build has no release key built in, so it can't check downloads: none are installed.");
}

TEST(ReleaseTrust, KeyListsAreAllOrNothing) {
    // The last search in this test takes the first 44 characters, the base64 length of 32 bytes,
    // so it relies on the file opening with the key line.
    std::string good = trust_fixture("release-test-key.pub");
    EXPECT_EQ(parse_release_keys("# comment\n\n" + good).size(), 1u);
    // One bad line also discards the good key before it. This one is base64 but too short, as 12
    // characters carry 9 bytes and a key needs 32; the next one isn't base64 at all.
    EXPECT_TRUE(parse_release_keys(good + "bm90IGEga2V5\n").empty());
    EXPECT_TRUE(parse_release_keys(good + "not base64!\n").empty());
    EXPECT_EQ(parse_release_keys(production_release_key_text()).size(), 1u);
    // The test key never ships in the release key text, and other repositories trust nothing.
    EXPECT_EQ(production_release_key_text().find(good.substr(0, 44)), std::string_view::npos);
    EXPECT_TRUE(release_signing_keys("someone/else").empty());
    EXPECT_TRUE(ReleaseTrust::built_in("someone/else").keys.empty());
}

TEST(ReleaseTrust, OnlyTestBuildsTrustTheTestKey) {
    std::vector<ReleaseKey> built = release_signing_keys(k_product_repository);
    ReleaseKey test_key = test_keys().at(0);
    // The counts below pin the whole list, 2 keys with the macro and 1 without, so a further
    // built-in key fails this test in either build.
    bool trusts_test_key = std::find(built.begin(), built.end(), test_key) != built.end();
#ifdef VARNETH_BUILT_WITH_TEST_RELEASE_KEY
    EXPECT_TRUE(trusts_test_key);
    EXPECT_EQ(built.size(), 2u);
#else
    EXPECT_FALSE(trusts_test_key);
    EXPECT_EQ(built.size(), 1u);
#endif
}

TEST(ReleaseTrust, SumsLinesInTheirThreeFormsAndBrokenOnes) {
    // Every good row expects the lower-case digest, so the upper-case row also shows that digests
    // are stored in lower case.
    std::string hex(64, 'a');
    std::string upper(64, 'A');
    struct Case {
        std::string label;
        std::string line;
        bool good;
    };
    std::vector<Case> cases = {
        {"one space", hex + " a.tar.gz", true},
        {"two spaces", hex + "  a.tar.gz", true},
        {"upper case and star", upper + " *a.tar.gz", true},
        {"63 digits", hex.substr(1) + " a.tar.gz", false},
        {"no name", hex + "  ", false},
        {"tab", hex + "\ta.tar.gz", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case sits after an empty line and a line of spaces and ends in CRLF. The parser
        // must skip the first two and drop the carriage return, or the name would not equal
        // "a.tar.gz".
        auto entries = parse_sha256_sums("\n  \n" + c.line + "\r\n");
        if (c.good) {
            ASSERT_TRUE(entries) << entries.error();
            EXPECT_EQ(*entries, (std::vector<SumsEntry>{{hex, "a.tar.gz"}}));
        } else {
            ASSERT_FALSE(entries);
            EXPECT_TRUE(entries.error().starts_with("SHA256SUMS: \"")) << entries.error();
            EXPECT_TRUE(entries.error().ends_with("\" is not `<sha256>  <file>`")) << entries.error();
        }
    }
}

TEST(ReleaseTrust, StableDatedAndSdkNamesRefuseWhatTheyDoNotCover) {
    std::string sums = trust_fixture("SHA256SUMS");
    std::string signature = trust_fixture("SHA256SUMS.sig");
    std::string v2 = trust_fixture("SHA256SUMS.v2.sig");
    auto keys = test_keys();

    auto stable = stable_asset_digest(k_stable, k_archive, sums, signature, keys);
    ASSERT_TRUE(stable) << stable.error();
    EXPECT_EQ(*stable, archive_digest());

    struct Refusal {
        std::string tag;
        std::string expected;
    };
    for (Refusal const& r : std::vector<Refusal>{
             {"nightly-2026-10-12", "nightly-2026-10-12 is a Nightly build: only a launcher with Nightly turned on "
                                    "installs it."},
             {"snapshot", "snapshot is a snapshot build: only `varneth-launcher install snapshot` installs it."},
             {"sdk-abc", "sdk-abc is a mod SDK, not a game release: it is never installed as the game."},
         }) {
        SCOPED_TRACE(r.tag);
        // The fixture signature covers none of these tags. Getting the sentence about the kind of
        // build, not the one about the key, shows that the kind decides the refusal.
        auto refused = stable_asset_digest(r.tag, k_archive, sums, signature, keys);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), r.expected);
    }

    // The signature is good here; the asset is simply not one of the two signed entries.
    auto missing_asset = stable_asset_digest(k_stable, "varneth-macos-arm64.zip", sums, signature, keys);
    ASSERT_FALSE(missing_asset);
    EXPECT_EQ(missing_asset.error(),
              "varneth-macos-arm64.zip is not in v2026.10.12's signed checksums, so it was not installed.");

    auto unsigned_release = stable_asset_digest(k_stable, k_archive, sums, std::nullopt, keys);
    ASSERT_FALSE(unsigned_release);
    EXPECT_EQ(unsigned_release.error(),
              "v2026.10.12 is not signed, and Varneth installs only signed releases: pick a newer version.");

    auto dated = dated_asset_digest(versions::ReleaseKind::Nightly, k_nightly, k_archive, sums, v2, keys);
    ASSERT_TRUE(dated) << dated.error();
    EXPECT_EQ(*dated, archive_digest());
    // The sums are identical for both names, yet the stable signature file fails for the Nightly
    // because it was made over another name.
    auto stable_signature_for_nightly = dated_asset_digest(versions::ReleaseKind::Nightly, k_nightly, k_archive, sums, signature, keys);
    ASSERT_FALSE(stable_signature_for_nightly);
    EXPECT_EQ(stable_signature_for_nightly.error(), std::string(k_nightly) + k_key_sentence);

    auto malformed = dated_asset_digest(versions::ReleaseKind::Nightly, "nightly-2026-10-12", k_archive, sums, v2, keys);
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error(),
              "\"nightly-2026-10-12\" doesn't name a Nightly build's date and commit, so it can't be checked: not "
              "installed.");
    auto no_v2 = dated_asset_digest(versions::ReleaseKind::Nightly, k_nightly, k_archive, sums, std::nullopt, keys);
    ASSERT_FALSE(no_v2);
    EXPECT_TRUE(no_v2.error().starts_with(std::string(k_nightly) + " has no SHA256SUMS.v2.sig (its signature"));

    auto short_commit = sdk_asset_digest("abc", k_archive, sums, signature, keys);
    ASSERT_FALSE(short_commit);
    EXPECT_EQ(short_commit.error(), "\"abc\" is not a game build's full commit, so its SDK can't be checked.");
    // Forty digits pass the commit check, so this refusal comes from the signature: the fixture
    // was never signed for an "sdk-" name.
    auto sdk = sdk_asset_digest(std::string(40, 'a'), k_archive, sums, signature, keys);
    ASSERT_FALSE(sdk);
    EXPECT_EQ(sdk.error(), "sdk-" + std::string(40, 'a') + k_key_sentence);
}

TEST(ReleaseTrust, DigestComparisonIgnoresCaseButNotLength) {
    std::string lower(64, 'a');
    std::string upper(64, 'A');
    EXPECT_TRUE(check_signed_digest("x.tar.gz", lower, upper));
    // 63 digits against 64, equal as far as they go: a shared prefix must not pass.
    auto shorter = check_signed_digest("x.tar.gz", lower, upper.substr(1));
    ASSERT_FALSE(shorter);
    EXPECT_EQ(shorter.error(),
              "x.tar.gz doesn't match its signed checksum (corrupted or tampered with), so it was not installed. "
              "Try again.");
}

// A loopback code host serving the fixture release's sums and signatures under the web
// address, for every tag the test asks about.
struct FixtureRelease : test::FakeCodeHost {
    // All three tags serve the same files, so the results differ by the names asked for and the
    // signature file used, not by content.
    FixtureRelease() {
        for (std::string tag : {"v2020.1.1", k_stable, "nightly"}) {
            serve_release_files(tag, testing::fixture_folder() / "releases",
                                {"SHA256SUMS", "SHA256SUMS.sig", "SHA256SUMS.v2.sig"});
        }
    }

    // Only the signature turns into a 404; `SHA256SUMS` is still served, which is how an unsigned
    // release looks.
    void stop_serving_signature(std::string const& tag) {
        reply(download_target(tag, "SHA256SUMS.sig"), test::Reply{"", 404});
    }

    // Only the web side answers: the API and raw addresses lead nowhere.
    CodeHost host() const { return CodeHost{"http://127.0.0.1:9", base_url(), "http://127.0.0.1:9", {}}; }
};

TEST(ReleaseTrust, ReleaseDigestsComeFromThePreSigningListOrTheSignedFiles) {
    FixtureRelease release;
    // The list mixes in a comment, a blank line, extra spaces, a surplus field and a line with too
    // few fields; none of them may hide the good entry.
    ReleaseTrust trust{test_keys(), "# old releases\n\n  v2020.1.1  varneth-linux-x86_64.tar.gz  " +
                                        std::string(64, 'c') + "  extra\nv2020.1.2 short\n"};

    auto listed = release_asset_digest(release.host(), "v2020.1.1", k_archive, trust);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, std::string(64, 'c'));
    EXPECT_EQ(release.seen().size(), 0u);

    auto other_asset = release_asset_digest(release.host(), "v2020.1.1", "varneth-macos-arm64.zip", trust);
    ASSERT_FALSE(other_asset);
    // The list names only the Linux archive for this tag, so the macOS asset falls through to the
    // signed files: one request for the sums and one for the signature.
    EXPECT_EQ(release.seen().size(), 2u);

    auto signed_one = release_asset_digest(release.host(), k_stable, k_archive, trust);
    ASSERT_TRUE(signed_one) << signed_one.error();
    EXPECT_EQ(*signed_one, archive_digest());

    release.stop_serving_signature(k_stable);
    auto unsigned_one = release_asset_digest(release.host(), k_stable, k_archive, trust);
    ASSERT_FALSE(unsigned_one);
    EXPECT_EQ(unsigned_one.error(),
              "v2026.10.12 is not signed, and Varneth installs only signed releases: pick a newer version.");

    auto nightly = dated_release_asset_digest(release.host(), "nightly", k_nightly, k_archive, trust.keys);
    ASSERT_TRUE(nightly) << nightly.error();
    EXPECT_EQ(*nightly, archive_digest());
    // The dated name and the v2 signature served here are both good; the plain tag given as the
    // code host's tag is what gets refused.
    auto stable_tag = dated_release_asset_digest(release.host(), k_stable, k_nightly, k_archive, trust.keys);
    ASSERT_FALSE(stable_tag);
    EXPECT_EQ(stable_tag.error(), "v2026.10.12 is not a Varneth release.");
}

}  // namespace
}  // namespace varneth::releases
