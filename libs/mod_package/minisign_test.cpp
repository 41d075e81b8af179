/*
 * Checks minisign decoding and verification against fixture files, first on data held in memory
 * and then through the file helpers. The tests separate refusals made from the key and signature
 * alone from those that need the signed data, because the callers see different error texts for
 * the two.
 */
#include "mod_package/minisign.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "mod_package/file_verification.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package {
namespace {

std::filesystem::path const k_fixtures = std::filesystem::path(VARNETH_FIXTURES) / "minisign";

std::string fixture(std::string const& name) {
    return base::read_whole_file(k_fixtures / name).value();
}

// The base64 line of a public key file, as the index carries keys.
std::string key_line(std::string const& name) {
    auto text = fixture(name);
    auto start = text.find('\n') + 1;
    // With no newline after the key, `find` returns npos and the count stays larger than what is
    // left, so `substr` takes the rest of the text.
    return text.substr(start, text.find('\n', start) - start);
}

TEST(Minisign, ChecksBothFormsOverWholeData) {
    auto key = MinisignPublicKey::decode(key_line("test.pub")).value();
    auto other = MinisignPublicKey::decode(key_line("other.pub")).value();
    auto data = fixture("resource-pack.zip");
    auto prehashed = MinisignSignature::decode(fixture("resource-pack.zip.minisig")).value();
    auto legacy = MinisignSignature::decode(fixture("resource-pack.zip.legacy.minisig")).value();
    EXPECT_EQ(prehashed.form, MinisignForm::Prehashed);
    EXPECT_EQ(legacy.form, MinisignForm::Legacy);
    EXPECT_EQ(prehashed.trusted_comment, "test fixture");

    EXPECT_TRUE(minisign_verify(key, prehashed, data));
    EXPECT_TRUE(minisign_verify(key, legacy, data));
    EXPECT_FALSE(minisign_verify(other, prehashed, data));
    auto changed = data;
    // Flipping one bit of the last byte keeps the length the same, so a verifier that missed the
    // end of the data would be caught here.
    changed.back() ^= 1;
    EXPECT_FALSE(minisign_verify(key, prehashed, changed));
    EXPECT_FALSE(minisign_verify(key, legacy, changed));

    // The trusted comment is bound to the signature by the global signature.
    auto forged = prehashed;
    // The data and its own signature still agree here, so the refusal has to come from the check
    // on the comment.
    forged.trusted_comment = "another comment";
    EXPECT_FALSE(minisign_verify(key, forged, data));
}

// Each row damages either the key or the signature and leaves the other good. The `trusted  ` row
// is padded to nine characters to match the `untrusted` it overwrites, so the other bytes keep
// their places.
TEST(Minisign, RefusesMalformedKeysAndSignatures) {
    auto good_key = key_line("test.pub");
    auto good_signature = fixture("resource-pack.zip.minisig");
    struct Case {
        std::string key;
        std::string signature;
    } cases[] = {
        {good_key.substr(1), good_signature},
        {good_key + "=", good_signature},
        {std::string(good_key).replace(0, 1, "*"), good_signature},
        {good_key, good_signature.substr(good_signature.find('\n') + 1)},
        {good_key, std::string(good_signature).replace(0, 9, "trusted  ")},
        {good_key, std::string(good_signature).replace(good_signature.find("RUS") + 3, 1, "!")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key + " / " + c.signature);
        auto key = MinisignPublicKey::decode(c.key);
        auto signature = MinisignSignature::decode(c.signature);
        // It's enough that one of the two fails to decode; the trace shows which row it was.
        EXPECT_FALSE(key && signature);
    }
}

// `start` is given no data, so both refusals come before any content is read. The legacy form
// signs the data itself rather than a hash of it, which doesn't suit checking piece by piece;
// `minisign_verify` takes it because it has the whole data.
TEST(Minisign, StreamRefusesAnotherKeyAndTheLegacyForm) {
    auto key = MinisignPublicKey::decode(key_line("test.pub")).value();
    auto legacy = MinisignSignature::decode(fixture("resource-pack.zip.legacy.minisig")).value();
    auto other = MinisignSignature::decode(fixture("resource-pack.zip.other.minisig")).value();
    EXPECT_FALSE(MinisignStream::start(key, legacy));
    EXPECT_FALSE(MinisignStream::start(key, other));
}

TEST(FileVerification, SignatureOfAFile) {
    testing::TempRoot root;
    auto pack = k_fixtures / "resource-pack.zip";
    auto changed = root.write("changed.zip", fixture("resource-pack.zip") + "x");
    // Blanks and newlines around the key line have to be tolerated.
    auto key = "  \n" + key_line("test.pub") + "\n ";
    auto signature = fixture("resource-pack.zip.minisig");

    EXPECT_TRUE(verify_file_signature(key, signature, pack));
    // This mismatch shows only once the file's content has been hashed, so its text has no
    // `signature: ` prefix, unlike the refusals below.
    EXPECT_EQ(verify_file_signature(key, signature, changed).error(), "the signature doesn't match the project's key");
    EXPECT_TRUE(verify_file_signature(key, fixture("resource-pack.zip.other.minisig"), pack)
                    .error()
                    .starts_with("signature: "));
    EXPECT_TRUE(verify_file_signature(key, fixture("resource-pack.zip.legacy.minisig"), pack)
                    .error()
                    .starts_with("signature: "));
    EXPECT_TRUE(verify_file_signature("nonsense", signature, pack).error().starts_with("key: "));
    EXPECT_EQ(verify_file_signature(key, signature, root.path() / "absent.zip").error(),
              (root.path() / "absent.zip").string() + ": No such file or directory");
}

TEST(FileVerification, Sha256OfAFile) {
    testing::TempRoot root;
    auto empty = root.write("empty", "");
    EXPECT_EQ(file_sha256(empty).value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    auto big = root.write("big", std::string(200000, 'a'));
    // The expected digest is taken over the same bytes in memory, so a piece skipped or hashed
    // twice while reading the file would give another value.
    EXPECT_EQ(file_sha256(big).value(), base::digest_hex(base::DigestKind::Sha256, std::string(200000, 'a')));
}

}  // namespace
}  // namespace varneth::mod_package
