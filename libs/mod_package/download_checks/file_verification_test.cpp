/*
 * Checks signatures against fixture files made with test keys, and digests against known or
 * separately computed values. Failures that carry a decoder's own wording are matched by their
 * prefix alone.
 */
#include "mod_package/download_checks/file_verification.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/minisign_fixture.hpp"

namespace varneth::mod_package::download_checks {
namespace {

TEST(FileVerification, SignatureOfAFile) {
    testing::TempRoot root;
    auto pack = fixtures() / "resource-pack.zip";
    // One appended byte leaves key and signature well formed, so this case gets as far as the
    // final comparison.
    auto changed = root.write("changed.zip", fixture("resource-pack.zip") + "x");
    // The white space around the key shows that it is trimmed before decoding.
    auto key = "  \n" + key_line("test.pub") + "\n ";
    auto signature = fixture("resource-pack.zip.minisig");

    EXPECT_TRUE(verify_file_signature(key, signature, pack));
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
    // The first read returns 0, so the digest is that of no bytes at all.
    auto empty = root.write("empty", "");
    EXPECT_EQ(file_sha256(empty).value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // 200000 bytes exceed three blocks of 65536 (196608) by 3392, so this covers several blocks
    // and a partial last one.
    auto big = root.write("big", std::string(200000, 'a'));
    EXPECT_EQ(file_sha256(big).value(), base::digest_hex(base::DigestKind::Sha256, std::string(200000, 'a')));
}

}  // namespace
}  // namespace varneth::mod_package::download_checks
