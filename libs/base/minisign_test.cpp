/*
 * Checks signature decoding and streaming against minisign fixture files. The tests cover a good
 * signature with changed data and a changed comment, malformed texts that decoding must refuse,
 * and well-formed signatures that the stream must refuse to start with.
 */
#include "base/minisign.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::base {
namespace {

std::filesystem::path fixtures() { return varneth::testing::fixture_folder() / "minisign"; }

std::string fixture(std::string const& name) {
    return base::read_whole_file(fixtures() / name).value();
}

// The base64 line of a public key file, as the index carries keys.
std::string key_line(std::string const& name) {
    auto text = fixture(name);
    auto start = text.find('\n') + 1;
    // Takes the second line. Without a final line break, find gives npos and the oversized count
    // is clipped to the rest of the text.
    return text.substr(start, text.find('\n', start) - start);
}

TEST(Minisign, TheStreamChecksThePrehashedFormAndItsComment) {
    auto key = MinisignPublicKey::decode(key_line("test.pub")).value();
    auto data = fixture("resource-pack.zip");
    auto prehashed = MinisignSignature::decode(fixture("resource-pack.zip.minisig")).value();
    auto legacy = MinisignSignature::decode(fixture("resource-pack.zip.legacy.minisig")).value();
    EXPECT_EQ(prehashed.form, MinisignForm::Prehashed);
    EXPECT_EQ(legacy.form, MinisignForm::Legacy);
    EXPECT_EQ(prehashed.trusted_comment, "test fixture");

    // The data fed in two pieces, as a file is read block by block.
    auto holds = [&](MinisignSignature const& signature, std::string_view bytes) {
        auto stream = MinisignStream::start(key, signature).value();
        stream.update(bytes.substr(0, bytes.size() / 2));
        stream.update(bytes.substr(bytes.size() / 2));
        return stream.finish();
    };
    EXPECT_TRUE(holds(prehashed, data));
    auto changed = data;
    // Flips one bit of the last byte, which lies in the second piece, so this also shows that the
    // second update counts.
    changed.back() ^= 1;
    EXPECT_FALSE(holds(prehashed, changed));

    // The trusted comment is bound to the signature by the global signature.
    auto forged = prehashed;
    // Data and signature stay as they were, so the digest check still holds and only the global
    // check can fail.
    forged.trusted_comment = "another comment";
    EXPECT_FALSE(holds(forged, data));
}

TEST(Minisign, RefusesMalformedKeysAndSignatures) {
    auto good_key = key_line("test.pub");
    auto good_signature = fixture("resource-pack.zip.minisig");
    // The first three cases spoil the key: two give a length that is no multiple of 4, one has a
    // character outside the alphabet. The other three spoil the signature: a missing first line, a
    // wrong prefix of equal length, and a '!' among the base64.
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
        // Holds as soon as one side fails to decode; it doesn't show which side did.
        EXPECT_FALSE(key && signature);
    }
}

TEST(Minisign, StreamRefusesAnotherKeyAndTheLegacyForm) {
    auto key = MinisignPublicKey::decode(key_line("test.pub")).value();
    auto legacy = MinisignSignature::decode(fixture("resource-pack.zip.legacy.minisig")).value();
    auto other = MinisignSignature::decode(fixture("resource-pack.zip.other.minisig")).value();
    // Both signatures were decoded successfully above, so the refusal comes from start itself.
    EXPECT_FALSE(MinisignStream::start(key, legacy));
    EXPECT_FALSE(MinisignStream::start(key, other));
}

}  // namespace
}  // namespace varneth::base
