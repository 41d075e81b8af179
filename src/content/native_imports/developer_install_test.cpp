// Developer builds from a real git checkout: the consent asked first, the inputs
// named together, a dirty tracked file refused, and the same package installed as the
// same version twice.
#include "content/native_imports/developer_install.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "game/versions/installed_versions.hpp"
#include "support/developer_checkout.hpp"

namespace varneth::native_imports {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary root with a checkout and a built program in it, so installs and
// deliberate damage in one test do not reach the next.
class DeveloperInstall : public ::testing::Test {
protected:
    testing::TempRoot root;
    // Member order matters here: the fixture is built from `root`, and the two paths below are
    // copied out of the fixture, so each must be declared after what it reads.
    testing::DeveloperCheckout fixture{root};
    fs::path checkout = fixture.checkout;
    fs::path program = fixture.program;
};

TEST_F(DeveloperInstall, TheSamePackageIsTheSameVersion) {
    // Both inputs are valid, so the missing consent is the one thing to refuse. The versions
    // folder must not even exist afterwards, which shows that the refusal comes before any
    // staging.
    EXPECT_EQ(install_developer_build(checkout, program, false).error(),
              "Developer installation runs the checkout's build code and an unsigned game with your rights. Pass "
              "--trust-unsigned only if you trust both.");
    EXPECT_FALSE(fs::exists(versions::versions_dir()));

    auto id = install_developer_build(checkout, program, true);
    ASSERT_TRUE(id.has_value()) << id.error();
    // The length is 10 characters for "developer-" plus 64 hex digits, 74 in all.
    EXPECT_TRUE(id->starts_with("developer-") && id->size() == 74) << *id;
    auto folder = versions::version_dir(*id);
    // `value_or("")` turns an unreadable record into a plain mismatch instead of an exception. The
    // comparison is byte for byte, so an added member or a space would fail it.
    EXPECT_EQ(base::read_whole_file(folder / "developer.json").value_or(""),
              R"({"revision":")" + fixture.head() + "\"}");
    EXPECT_TRUE(fs::is_regular_file(folder / "developer-source.tar"));
    EXPECT_TRUE(fs::exists(folder / ".installed"));

    // The second install must succeed with the same id although its folder is already there. The
    // listing is compared whole, so a second version in it would fail.
    EXPECT_EQ(install_developer_build(checkout, program, true).value_or(""), *id);
    EXPECT_EQ(base::utf8_entry_names(versions::versions_dir()).value(), std::vector<std::string>{*id});
}

TEST_F(DeveloperInstall, RefusalsNameWhatIsWrong) {
    // One path is wrong in each pair: first the checkout is missing beside a real program, then
    // the program is missing beside a real checkout.
    for (auto [given_checkout, given_program] : {std::pair(root.path() / "gone", program),
                                                 std::pair(checkout, root.path() / "target" / "gone")}) {
        // When the checkout given is the real one, the program is the missing path, otherwise the
        // checkout is. The message must begin with that path.
        auto gone = given_checkout == checkout ? given_program : given_checkout;
        EXPECT_EQ(install_developer_build(given_checkout, given_program, true).error(),
                  gone.string() + ": No such file or directory");
    }
    // The copy has the very bytes of the accepted program but is called "game", so matching
    // content is not enough to be accepted.
    auto copy = root.write(root.path() / "target" / "game", base::read_whole_file(program).value());
    EXPECT_EQ(install_developer_build(checkout, copy, true).error(),
              "Choose a real varneth-client executable built for this computer.");

    // Two inputs go at once, so that one refusal has to list both, separated by a comma, instead
    // of stopping at the first.
    fs::remove(root.path() / "target" / "varneth-ctl");
    fs::remove(root.path() / "target" / "varneth-wasm-std.wasm");
    auto missing = install_developer_build(checkout, program, true).error();
    EXPECT_TRUE(missing.starts_with("Missing developer packaging inputs: varneth-ctl, varneth-wasm-std.wasm. "))
        << missing;
    // The message spells the path with links resolved, so the expected text starts from the
    // canonical root; a temporary folder reached through a link would otherwise not match.
    EXPECT_TRUE(missing.ends_with("wasm-std " + (fs::canonical(root.path()) / "target" / "varneth-wasm-std.wasm").string()))
        << missing;
    // Both inputs are put back, so that the next refusal can only come from the changed file. A
    // single "x" is enough for them to count as present.
    root.write(root.path() / "target" / "varneth-ctl", "x");
    root.write(root.path() / "target" / "varneth-wasm-std.wasm", "x");

    root.write(checkout / "src.txt", "changed\n");
    EXPECT_EQ(install_developer_build(checkout, program, true).error(),
              "The developer checkout has dirty tracked inputs. Commit your changes first, then rebuild the game and "
              "retry.");
    // Checked after all the refusals above: not one of them may have created the versions folder.
    EXPECT_FALSE(fs::exists(versions::versions_dir()));
}

TEST_F(DeveloperInstall, TheSnapshotIsTheCommittedSourceOnly) {
    // This file is never passed to `git add`. It must neither make the checkout count as dirty nor
    // turn up in the archive.
    root.write(checkout / "never-added.txt", "local notes\n");
    root.write(checkout / "lines.txt", "one\ntwo\n");
    fixture.git({"add", "lines.txt"});
    // Name and address are passed for this one commit, since git refuses to commit on a machine
    // where no identity is set up.
    fixture.git({"-c", "user.name=dev", "-c", "user.email=dev@example.org", "commit", "-qm", "second"});
    // The user's own setting would write CR LF line endings into the archive.
    fixture.git({"config", "core.autocrlf", "true"});

    auto snapshot = snapshot_developer_checkout(checkout);
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_EQ(snapshot->commit, fixture.head());
    // A tar archive stores names and contents uncompressed, so a plain text search finds both.
    EXPECT_NE(snapshot->source.find("src.txt"), std::string::npos);
    EXPECT_EQ(snapshot->source.find("never-added"), std::string::npos);
    EXPECT_NE(snapshot->source.find("one\ntwo\n"), std::string::npos);
    EXPECT_EQ(snapshot->source.find("one\r\n"), std::string::npos);

    // Two ways to have no HEAD: a repository without a commit, and a folder that is no repository.
    // Both must give the same message.
    auto empty_repository = root.path() / "no-commit";
    fs::create_directories(empty_repository);
    ASSERT_TRUE(base::run_capture({.program = "git", .args = {"init", "-q"}, .cwd = empty_repository}));
    auto plain_folder = root.path() / "plain";
    fs::create_directories(plain_folder);
    for (auto const& folder : {empty_repository, plain_folder}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(snapshot_developer_checkout(folder).error(), "The developer checkout has no HEAD commit.");
    }

    // This comes last because the git runs above need the real `PATH`. The folder named here is
    // empty, so no git can be found in it.
    root.env().set("PATH", (root.path() / "plain").string());
    EXPECT_EQ(snapshot_developer_checkout(checkout).error(), "Cannot start git: it was not found on PATH");
}

TEST(DeveloperPackage, LinksAreNotPackaged) {
    testing::TempRoot root;
    root.write(root.path() / "package" / "a", "a");
    base::Hasher first(base::DigestKind::Sha256);
    ASSERT_TRUE(hash_developer_package(root.path() / "package", first).has_value());
    // The link points at a regular file inside the package and is still refused, so the entry
    // itself is judged and not its target. The second hasher is fresh because the first has
    // already been fed.
    fs::create_symlink("a", root.path() / "package" / "b");
    base::Hasher second(base::DigestKind::Sha256);
    EXPECT_EQ(hash_developer_package(root.path() / "package", second).error(),
              "Developer package must contain only regular files and directories.");
}

}  // namespace
}  // namespace varneth::native_imports
