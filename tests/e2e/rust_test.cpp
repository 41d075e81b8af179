// The `rust` command as a new user meets it: a status before anything is installed, an
// install from a loopback distribution whose archives are not the pinned ones (refused,
// nothing left), a toolchain already in place, and its removal.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/pipe_read.hpp"
#include "support/canned_server.hpp"
#include "support/test_paths.hpp"
#include "support/fake_rust_dist.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;

class RustCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Both spellings are cleared, since programs read either one, and a proxy set on the
        // computer could divert requests meant for the local server.
        for (char const* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
            root.env().unset(name);
        }
        root.env().set("VARNETH_ENDPOINT_RUST_DIST", server.base_url());
        // A computer with the compiler and the libraries the game links with.
        tools.add("cc", "exit 0");
        tools.add("pkg-config", "exit 0");
        // PATH is replaced, not extended, so a real compiler on the computer can't change what the
        // link check finds.
        root.env().set("PATH", tools.folder().string());
    }

    // Declared before `tools`, whose initializer reads `root.path()`; members are built in
    // declaration order.
    testing::TempRoot root;
    testing::CannedServer server;
    testing::StandInPath tools{root.path() / "bin"};
};

TEST_F(RustCommand, StatusBeforeAndAfterAnInstall) {
    auto status = launcher({"rust"});
    ASSERT_EQ(status.status.code, 0) << status.stderr_text;
    EXPECT_EQ(status.stdout_text,
              "Rust 1.99.1 is not installed (`varneth-launcher rust install`).\nThis computer can link the game.\n");

    auto json = launcher({"--json", "rust", "status"});
    ASSERT_EQ(json.status.code, 0) << json.stderr_text;
    // The ordered variant keeps the keys as printed. Plain `json` would sort them, with `host`
    // first, and the order check below would fail.
    auto document = nlohmann::ordered_json::parse(json.stdout_text);
    std::vector<std::string> keys;
    for (auto const& item : document.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"pinned", "host", "installed", "version", "linker"}));
    EXPECT_EQ(document["pinned"], "1.99.1");
    EXPECT_EQ(document["host"], "x86_64-unknown-linux-gnu");
    EXPECT_TRUE(document["installed"].is_null());
    EXPECT_TRUE(document["version"].is_null());
    // Null goes with the case where the text form says that this computer can link the game.
    EXPECT_TRUE(document["linker"].is_null());

    // The toolchain is put in place directly, so the install that follows has nothing to fetch and
    // only reports it.
    fs::path dir = testing::install_fake_toolchain(root.launcher_home());
    auto installed = launcher({"rust", "install"});
    ASSERT_EQ(installed.status.code, 0) << installed.stderr_text;
    EXPECT_EQ(installed.stdout_text, std::string(testing::k_fake_rustc_version) + " in " + dir.string() + "\n");
    // Covers all the runs so far: neither the status commands nor an install over a present
    // toolchain sends a request.
    EXPECT_TRUE(server.seen().empty());

    tools.add("cc", "exit 1");
    auto later = launcher({"rust"});
    // The hint after it follows the computer's own distribution.
    EXPECT_TRUE(later.stdout_text.starts_with(
        std::string(testing::k_fake_rustc_version) + " in " + dir.string() +
        "\nNative mods need these to build the game on Linux, and this computer lacks them: a C compiler (cc). "))
        << later.stdout_text;
}

TEST_F(RustCommand, ArchivesOtherThanThePinnedOnesAreRefused) {
    testing::FakeRustDist dist;
    dist.serve(server);
    auto installed = launcher({"rust", "install"});
    EXPECT_EQ(installed.status.code, 1);
    // The message names the component as well as the archive, and the install stops with this
    // single error.
    EXPECT_EQ(installed.stderr_text, "error: Rust 1.99.1 (rustc): "
                                         "rustc-1.99.1-x86_64-unknown-linux-gnu.tar.gz doesn't "
                                         "match its signed checksum (corrupted or tampered with), so it was not "
                                         "installed. Try again.\n");
    std::vector<std::string> left;
    // The iterator throws if `rust` doesn't exist, so the refused install has to leave that
    // folder, but empty.
    for (auto const& entry : fs::directory_iterator(root.launcher_home() / "rust")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty());
}

TEST_F(RustCommand, RemoveTakesTheToolchainAndTheCargoHome) {
    // Removing when nothing is installed succeeds with the same line as a real removal.
    auto nothing = launcher({"rust", "remove"});
    ASSERT_EQ(nothing.status.code, 0) << nothing.stderr_text;
    EXPECT_EQ(nothing.stdout_text, "Removed the launcher's Rust toolchain and Cargo home.\n");

    testing::install_fake_toolchain(root.launcher_home());
    root.write("launcher/cargo/registry/index", "x");
    // `--json` doesn't change this command's output, which stays the plain sentence.
    auto removed = launcher({"--json", "rust", "remove"});
    ASSERT_EQ(removed.status.code, 0) << removed.stderr_text;
    EXPECT_EQ(removed.stdout_text, "Removed the launcher's Rust toolchain and Cargo home.\n");
    EXPECT_FALSE(fs::exists(root.launcher_home() / "rust"));
    EXPECT_FALSE(fs::exists(root.launcher_home() / "cargo"));
}

TEST_F(RustCommand, AnInstallWaitsForARunningBuildAndSaysSoOnce) {
    fs::path dir = testing::install_fake_toolchain(root.launcher_home());
    // Opening with O_CREAT makes the lock file but not its parent folder.
    fs::create_directories(root.launcher_home() / "native");
    fs::path lock_path = root.launcher_home() / "native/.build.lock";
    // A flock lock belongs to the open file, and a copy inherited by the child would keep it alive
    // after `held.reset()`. O_CLOEXEC prevents that, so the reset really frees the lock.
    base::UniqueFd held(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    ASSERT_TRUE(held);
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

    // Spawned directly because the test has to act while the launcher runs: it frees the lock only
    // after reading the waiting message.
    auto child = base::spawn({.program = testing::built_program("varneth-launcher"),
                              .args = {"rust", "install"},
                              .stdin_ = base::Stdio::Null,
                              .stdout_ = base::Stdio::Pipe,
                              .stderr_ = base::Stdio::Pipe});
    ASSERT_TRUE(child) << child.error();
    std::vector<std::string> told;
    base::UniqueFd errors = std::move(child->stderr_pipe());
    // Standard error is read first, as its first line is the signal to let go of the lock. Without
    // such a line, the child would wait for the lock and this read for the child.
    base::read_lines_to_end(errors.get(), [&](std::string_view line) {
        told.emplace_back(line);
        held.reset();  // the build that held the lock ends once the wait was told
    });
    std::string out;
    base::UniqueFd output = std::move(child->stdout_pipe());
    // Read only after standard error has ended. That works because the output is one short line,
    // which fits in the pipe without blocking the child.
    base::read_lines_to_end(output.get(), [&](std::string_view line) { out += std::string(line) + "\n"; });
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    // Comparing the whole list proves that the notice came once and that nothing else was written
    // to standard error.
    EXPECT_EQ(told, std::vector<std::string>{"Waiting for another build or a cache cleanup to finish…"});
    EXPECT_EQ(out, std::string(testing::k_fake_rustc_version) + " in " + dir.string() + "\n");
}

}  // namespace
}  // namespace varneth
