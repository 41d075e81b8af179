/*
 * Starts from a listing that matches a signed fixture pack and shows that it passes, then breaks
 * it in one way per case to see which step refuses it. Because the steps run in a fixed order, the
 * exact sentence tells which one stopped the file. The last test builds an unsigned shader pack
 * instead, to show when its manifest alone is enough and when the full check runs.
 */
#include "mod_package/download_checks/version_file_check.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/minisign_fixture.hpp"
#include "support/zip_maker.hpp"

namespace varneth::mod_package::download_checks {
namespace {

using namespace mod_package;

// The resource-pack fixture as a signed project of the index would list it.
struct Listing {
    // Left empty by the constructor, so nothing is withdrawn until a case adds an entry to
    // `revoked`.
    index::Index index;
    index::Project project;
    index::Version version;

    // Size and digest are computed from the fixture's bytes, so replacing the fixture needs no new
    // numbers here; its signature file, however, must belong to the new bytes.
    Listing() {
        auto bytes = fixture("resource-pack.zip");
        project.id = "stone_pack";
        project.name = "Stone Pack";
        project.kind = index::PackageKind::from_text("resourcepack");
        project.key = key_line("test.pub");
        version.version = "1.0.0";
        version.api = "15";
        version.file.name = "resource-pack.zip";
        version.file.size = bytes.size();
        version.file.sha256 = base::digest_hex(base::DigestKind::Sha256, bytes);
        version.file.signature = fixture("resource-pack.zip.minisig");
    }

    Result<CheckedVersionFile> check(std::filesystem::path const& path) const {
        // The accepted API matters for shaders alone and has no effect on this resource pack.
        return verify_version_file_with_apis(index, project, version, path, {"0.2"});
    }
};

std::string upper_text(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(c));
    return text;
}

TEST(VersionFileCheck, SignedResourcePackPasses) {
    Listing listing;
    auto checked = listing.check(fixtures() / "resource-pack.zip");
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_FALSE(checked->is_unsigned);

    // Key and signature go together: dropping just one is refused, as the cases of the next test
    // show.
    listing.project.key.reset();
    listing.version.file.signature.reset();
    EXPECT_TRUE(listing.check(fixtures() / "resource-pack.zip")->is_unsigned);
}

// Most cases leave the steps before the broken one intact. The modpack case, for example, passes
// size, digest and signature and fails when the archive turns out to hold no modpack manifest.
TEST(VersionFileCheck, RefusesWithTheFirstFailingStep) {
    testing::TempRoot root;
    auto bytes = fixture("resource-pack.zip");
    // One byte less is refused by the size, before the digest is computed; otherwise the digest
    // sentence would appear.
    auto short_file = root.write("short.zip", bytes.substr(0, bytes.size() - 1));
    auto pack = fixtures() / "resource-pack.zip";
    struct Case {
        std::string name;
        // Alters a matching listing; the size case leaves it alone and supplies a different file
        // instead.
        std::function<void(Listing&)> change;
        std::filesystem::path file;
        std::string expected;
    };
    // Capitals are treated differently in two places: a listed digest in capitals is refused,
    // while a withdrawal with its digest in capitals still applies. An entry without a digest
    // withdraws the whole project.
    Case const cases[] = {
        {"one byte short", [](Listing&) {}, short_file,
         fmt::format("{} bytes, the index lists {}", bytes.size() - 1, bytes.size())},
        {"another digest", [](Listing& l) { l.version.file.sha256[0] = l.version.file.sha256[0] == '0' ? '1' : '0'; },
         pack, "its SHA-256 isn't the one the index lists: nothing was installed"},
        {"digest in capitals", [](Listing& l) { l.version.file.sha256 = upper_text(l.version.file.sha256); }, pack,
         "its SHA-256 isn't the one the index lists: nothing was installed"},
        {"whole project withdrawn",
         [](Listing& l) { l.index.revoked.push_back({"stone_pack", std::nullopt, "malware", ""}); }, pack,
         "Stone Pack was taken down: malware"},
        {"this file withdrawn, digest in capitals",
         [](Listing& l) {
             // This entry names another file of the same project, so the search has to pass over
             // it and go on to the next one.
             l.index.revoked.push_back({"stone_pack", std::string(64, 'a'), "other file", ""});
             l.index.revoked.push_back({"stone_pack", upper_text(l.version.file.sha256), "this file", ""});
         },
         pack, "Stone Pack was taken down: this file"},
        {"key without signature", [](Listing& l) { l.version.file.signature.reset(); }, pack,
         "its signature and the project's key don't go together"},
        {"signature without key", [](Listing& l) { l.project.key.reset(); }, pack,
         "its signature and the project's key don't go together"},
        {"signature by another key",
         [](Listing& l) { l.project.key = key_line("other.pub"); }, pack, ""},
        {"unknown kind", [](Listing& l) { l.project.kind = index::PackageKind::from_text("plugin"); }, pack,
         "this Varneth can't install a plugin yet"},
        {"listed as a modpack", [](Listing& l) { l.project.kind = index::PackageKind::from_text("modpack"); }, pack,
         "varneth-modpack.toml: missing"},
        {"another pack format", [](Listing& l) { l.version.api = "16"; }, pack,
         "its pack format 15 isn't what the index lists"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so one case's change can't leak into the next.
        Listing listing;
        c.change(listing);
        auto checked = listing.check(c.file);
        ASSERT_FALSE(checked);
        // An empty expectation stands for the signature by another key, whose wording comes from
        // the minisign code; just the prefix is checked.
        if (c.expected.empty()) {
            EXPECT_TRUE(checked.error().starts_with("signature: ")) << checked.error();
        } else {
            EXPECT_EQ(checked.error(), c.expected);
        }
    }
}

TEST(VersionFileCheck, SignatureThatDoesNotMatchTheKey) {
    // A file changed after it was signed, with the listing's size and digest changed
    // to match: only the signature can tell.
    testing::TempRoot root;
    auto bytes = fixture("resource-pack.zip");
    // Flipping one bit keeps the length, so the listed size still holds and only the digest has to
    // be set again.
    bytes[bytes.size() / 2] ^= 1;
    auto changed = root.write("changed.zip", bytes);
    Listing listing;
    listing.version.file.sha256 = base::digest_hex(base::DigestKind::Sha256, bytes);
    // The signature is checked before the archive is opened, so any damage the flipped bit does to
    // the ZIP doesn't come into play.
    EXPECT_EQ(listing.check(changed).error(), "the signature doesn't match the project's key");
}

// A shader pack made for shader API 0.3, which this launcher's own check refuses: only
// its manifest can vouch for it, and only when the caller's game serves 0.3.
TEST(VersionFileCheck, ShaderOfANewerApiIsReadByItsManifestWhenAccepted) {
    testing::TempRoot root;
    auto pack = root.path() / "glow.vshader";
    // sky.wgsl defines no sky function, so a pass shows that the shader source wasn't examined and
    // the manifest alone was read.
    testing::make_zip(pack, {{"varneth-shaders.toml", "schema = 1\nid = \"glow\"\nname = \"Glow\"\nversion = \"1.0\"\n"
                                                      "api = \"0.3\"\n[sky]\nfile = \"sky.wgsl\"\n"},
                             {"sky.wgsl", "fn other() {}\n"}});
    // Read back from disk because size and digest must be those of the finished archive. No key or
    // signature is set, so the pack goes through as unsigned.
    auto bytes = base::read_whole_file(pack).value();
    index::Index index;
    index::Project project;
    project.id = "glow";
    project.name = "Glow";
    project.kind = index::PackageKind::from_text("shader");
    index::Version version;
    version.version = "1.0";
    version.file.size = bytes.size();
    version.file.sha256 = base::digest_hex(base::DigestKind::Sha256, bytes);

    struct Case {
        std::string api;
        std::vector<std::string> accepted;
        bool by_manifest;
    };
    // The third case fails because "0.3 " with its trailing space isn't "0.3". In the last one the
    // index claims 0.2 for a pack made for 0.3, which sends it to the full check, and that refuses
    // it.
    Case const cases[] = {
        {"0.3", {"0.2", "0.3"}, true},
        {"0.3", {"0.2"}, false},
        {"0.3", {"0.2", "0.3 "}, false},  // compared byte for byte
        {"0.2", {}, false},               // the launcher's own API always takes the full check
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.api + " accepted " + std::to_string(c.accepted.size()));
        version.api = c.api;
        auto checked = verify_version_file_with_apis(index, project, version, pack, c.accepted);
        if (c.by_manifest) {
            EXPECT_TRUE(checked) << checked.error();
        } else {
            ASSERT_FALSE(checked);
            // The sentence names the manifest's 0.3 even where the index lists 0.2: the pack is
            // refused while being read, before any comparison with the index.
            EXPECT_EQ(checked.error(), "varneth-shaders.toml: needs shader API 0.3; this Varneth serves 0.2");
        }
    }

    // Read by its manifest, the pack must still be the version the index lists.
    version.api = "0.3";
    // The file is unchanged, so size and digest still match, and id and API agree; the manifest's
    // 1.0 against the listed 2.0 is the one difference.
    version.version = "2.0";
    EXPECT_EQ(verify_version_file_with_apis(index, project, version, pack, {"0.3"}).error(),
              "its varneth-shaders.toml (glow 1.0, shader API 0.3) isn't what the index lists");
}

}  // namespace
}  // namespace varneth::mod_package::download_checks
