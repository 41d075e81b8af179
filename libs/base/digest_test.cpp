/*
 * Checks the digests against the published values for "abc", then checks that streaming a file,
 * reusing a hasher and encoding bytes hold to the same results.
 */
#include "base/digest.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::base {
namespace {

TEST(Digest, KnownVectorsInLowerCaseHex) {
    struct Case {
        DigestKind kind;
        std::string expected;
    } cases[] = {
        {DigestKind::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestKind::Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestKind::Sha512,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
         "a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(digest_hex(c.kind, "abc"), c.expected);
    }
}

TEST(Digest, StreamedFileMatchesOneCallAndHasherRestarts) {
    testing::TempRoot root;
    // Larger than two default pieces of 131072 bytes, so the file takes at least three reads and
    // the digest has to carry over between them.
    std::string big(300000, 'x');
    auto path = root.write("big.bin", big);
    EXPECT_EQ(file_digest_hex(DigestKind::Sha256, path).value(), digest_hex(DigestKind::Sha256, big));
    Hasher hasher(DigestKind::Sha1);
    // These bytes must leave no trace: after finish, the digest of "abc" has to come out as if the
    // hasher were new.
    hasher.update(std::string_view("ignored"));
    (void)hasher.finish();
    hasher.update(std::string_view("abc"));
    EXPECT_EQ(hasher.finish_hex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_FALSE(file_digest_hex(DigestKind::Sha1, root.path() / "absent"));
    EXPECT_EQ(hex_encode(std::string_view("\x00\xff\x10", 3)), "00ff10");
}

}  // namespace
}  // namespace varneth::base
