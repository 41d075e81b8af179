// The `account` command as a user runs it: the built launcher against the loopback fake
// of the Microsoft, Xbox and Minecraft services, with the keychain of a private
// gnome-keyring, and without any session bus (the sealed secrets file).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "support/test_keyring.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "support/fake_services.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::account {
namespace {

using testing::in_a_fresh_process;
using testing::PrivateBus;
using varneth::testing::FakeServices;
using varneth::testing::TempRoot;

// Each call is a new process, so one run can learn of an earlier one only through the files, the
// keychain or the fake services. A failing exit is still a result: the tests read it from
// `status.code`.
base::CapturedRun launcher(std::vector<std::string> args) {
    return base::run_capture({.program = varneth::testing::built_program("varneth-launcher"), .args = std::move(args)}).value();
}

// The compact form, 32 lower-case digits without hyphens, is what `accounts.json` and the keychain
// attribute hold.
constexpr char const* k_uuid = "0123456789abcdef0123456789abcdef";

class AccountCommand : public ::testing::Test {
protected:
    void SetUp() override {
        fake.point_environment_here(root.env());
        // The padding is deliberate: the listing must still report sign-in as configured, while
        // `NoClientIdMeansNoSignIn` shows that spaces alone count as no id.
        root.env().set("VARNETH_MSA_CLIENT_ID", "  test-client-id ");
        // The launcher would otherwise inherit a value set outside the test, and the keychain
        // tests would not reach a keychain.
        root.env().unset("VARNETH_NO_KEYCHAIN");
    }

    // Compares against the tokens issued so far, so it has to be called after the run whose text
    // it checks.
    void expect_no_token_in(std::string const& text) {
        for (auto const& token : fake.issued_tokens()) {
            EXPECT_EQ(text.find(token), std::string::npos) << "a token leaked";
        }
    }

    // Parsing throws on anything but one JSON document, so standard output must carry no other
    // text; both streams are searched for tokens on each listing.
    nlohmann::json list_json() {
        auto run = launcher({"account", "list", "--json"});
        EXPECT_EQ(run.status.code, 0) << run.stderr_text;
        expect_no_token_in(run.stdout_text + run.stderr_text);
        return nlohmann::json::parse(run.stdout_text);
    }

    // Declared before the fake, so it is destroyed after it and the environment that `SetUp`
    // changes outlives the service it points at.
    TempRoot root;
    FakeServices fake;
};

// One account's life from sign-in to sign-out. The steps build on each other: each starts from the
// accounts list, keychain item and token state the previous one left.
TEST_F(AccountCommand, SignInKeepsTokensInTheKeychain) {
    in_a_fresh_process([this] {
        // The bus must be up before the first launcher run and stay in scope to the end of the
        // lambda, because each later run looks for the same keychain item.
        PrivateBus bus(root.env(), PrivateBus::Keyring::GnomeKeyring);
        // 7200 seconds is long enough for the listing below to say "ready", while 1800 gives
        // "needs_refresh"; the limit lies somewhere between the two.
        fake.script([](auto& s) { s.minecraft_lifetime = 7200; });

        auto run = launcher({"account", "sign-in"});
        // A failed ASSERT returns from the enclosing function, which here is the lambda, so the
        // rest of the story is skipped.
        ASSERT_EQ(run.status.code, 0) << run.stderr_text;
        // The whole text is compared, so a notice that the keychain was unavailable would fail
        // here although the sign-in itself succeeded.
        EXPECT_EQ(run.stderr_text,
                  "To sign in, open https://www.microsoft.com/link in a browser and enter the code CODE-0\n");
        EXPECT_EQ(run.stdout_text, "Signed in as Alex.\n");
        expect_no_token_in(run.stdout_text + run.stderr_text);

        auto accounts = nlohmann::json::parse(base::read_whole_file(root.launcher_home() / "accounts.json").value());
        EXPECT_EQ(accounts["selected"], k_uuid);
        // The fallback also ends in a successful sign-in; only the absence of its file shows that
        // the keychain took the secret.
        EXPECT_FALSE(std::filesystem::exists(root.launcher_home() / "account-secrets.json"));

        // The item: the label, exactly the two attributes, the compact secrets JSON.
        auto items = testing::keychain_items(k_uuid);
        EXPECT_NE(items.find("label = Varneth launcher: Minecraft account"), std::string::npos) << items;
        EXPECT_NE(items.find("attribute.service = dev.varnethlab.launcher"), std::string::npos) << items;
        EXPECT_NE(items.find(std::string("attribute.account = ") + k_uuid), std::string::npos) << items;
        // Guards the "exactly two attributes" rule: an item stored with a schema name as a third
        // attribute fails here.
        EXPECT_EQ(items.find("attribute.xdg:schema"), std::string::npos) << items;
        // The opening brace pins `refresh_token` as the first key, and the missing spaces pin the
        // compact form. Only the start of the token is compared.
        EXPECT_NE(items.find(R"(secret = {"refresh_token":"msrefresh-0-)"), std::string::npos) << items;
        EXPECT_NE(items.find(R"(,"sign_in_required":false,"minecraft_token":"mctoken-0-)"), std::string::npos) << items;

        auto listed = list_json();
        ASSERT_EQ(listed["accounts"].size(), 1u);
        EXPECT_EQ(listed["accounts"][0]["name"], "Alex");
        EXPECT_EQ(listed["accounts"][0]["selected"], true);
        EXPECT_EQ(listed["accounts"][0]["authentication"]["state"], "ready");
        EXPECT_EQ(listed["sign_in_configured"], true);

        // A short lifetime needs a refresh; Microsoft refusing the refresh token is a state.
        fake.script([](auto& s) { s.minecraft_lifetime = 1800; });
        // Signs in to the same account again, so its stored token is replaced by one with the
        // shorter lifetime.
        ASSERT_EQ(launcher({"account", "sign-in"}).status.code, 0);
        EXPECT_EQ(list_json()["accounts"][0]["authentication"]["state"], "needs_refresh");

        // A session for a running game: a 0600 file holding the session.
        fake.script([](auto& s) { s.minecraft_lifetime = 7200; });
        // The stored name is "Alex"; the lower-case spelling checks that names match with case
        // ignored.
        auto session = launcher({"account", "session", "alex", "--json"});
        ASSERT_EQ(session.status.code, 0) << session.stderr_text;
        // The output names the file, and the access token is then read from that file.
        auto session_path = nlohmann::json::parse(session.stdout_text)["session_file"].get<std::string>();
        struct stat info {};
        ASSERT_EQ(::stat(session_path.c_str(), &info), 0);
        // The mask drops the file-type bits: a regular file's mode 0100600 becomes 0600, read and
        // write for the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        auto held = nlohmann::json::parse(base::read_whole_file(session_path).value());
        EXPECT_EQ(held["uuid"], k_uuid);
        EXPECT_EQ(held["user_type"], "msa");
        EXPECT_TRUE(held["access_token"].get<std::string>().starts_with("mctoken-0-"));

        // From here the fake refuses the refresh token, so the account can't be renewed without a
        // new sign-in.
        fake.script([](auto& s) { s.refresh_outcome = "invalid_grant"; });
        auto refresh = launcher({"account", "refresh", k_uuid});
        EXPECT_EQ(refresh.status.code, 1);
        EXPECT_EQ(refresh.stderr_text, "error: Sign in again: Sign in again in your browser.\n");
        // A separate process reports the state, so the refusal must have been stored and not just
        // printed.
        EXPECT_EQ(list_json()["accounts"][0]["authentication"]["state"], "sign_in_required");
        // The same refusal is reported differently with `--json`: the exit code is 0 and the
        // outcome is in `state`, so a script has to read that field.
        auto refresh_json = launcher({"account", "refresh", "ALEX", "--json"});
        EXPECT_EQ(refresh_json.status.code, 0);
        EXPECT_EQ(nlohmann::json::parse(refresh_json.stdout_text)["state"], "sign_in_required");

        auto nobody = launcher({"account", "select", "nobody"});
        EXPECT_EQ(nobody.status.code, 1);
        EXPECT_EQ(nobody.stderr_text, "error: No signed-in account nobody. See `varneth-launcher account`.\n");

        // Without its hyphen this has 16 + 28 = 44 digits, not 32, so it matches no account and
        // nothing is signed out.
        auto out = launcher({"account", "sign-out", "0123456789ABCDEF-0123456789ABCDEF0123456789AB"});
        EXPECT_EQ(out.status.code, 1);
        // Hyphens in the usual 8-4-4-4-12 places are dropped before comparing, which gives
        // `k_uuid`.
        out = launcher({"account", "sign-out", "01234567-89ab-cdef-0123-456789abcdef"});
        EXPECT_EQ(out.status.code, 0) << out.stderr_text;
        EXPECT_EQ(out.stdout_text, "Signed out Alex.\n");
        // Sign-out has to clear both places: the keychain item here, then the list entry and the
        // selection below.
        EXPECT_EQ(testing::keychain_items(k_uuid).find("label ="), std::string::npos);
        accounts = nlohmann::json::parse(base::read_whole_file(root.launcher_home() / "accounts.json").value());
        EXPECT_TRUE(accounts["accounts"].empty());
        EXPECT_TRUE(accounts["selected"].is_null());
        EXPECT_EQ(launcher({"account"}).stdout_text,
                  "No Microsoft account is signed in. Sign in with `varneth-launcher account sign-in`.\n");
    });
}

TEST_F(AccountCommand, WithoutASessionBusTheSealedFileKeepsTheSignIn) {
    // Nothing listens at this path, so connecting to the bus fails and the launcher has to fall
    // back.
    root.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    fake.script([](auto& s) { s.minecraft_lifetime = 7200; });
    auto run = launcher({"account", "sign-in"});
    ASSERT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_EQ(run.stdout_text, "Signed in as Alex.\n");
    // Searched for rather than compared whole, because the sign-in prompt shares this stream and
    // the keychain's own reason follows the sentence.
    EXPECT_TRUE(run.stderr_text.find("No keychain available: your sign-in is kept in the launcher's own sealed file "
                                     "instead. The keychain said: ") != std::string::npos)
        << run.stderr_text;

    auto secrets_path = root.launcher_home() / "account-secrets.json";
    struct stat info {};
    ASSERT_EQ(::stat(secrets_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // `info` is reused, so this must be an ASSERT: after a failed call the next line would compare
    // the first file's mode again.
    ASSERT_EQ(::stat((root.launcher_home() / "account-secrets.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The file holds the sign-in, yet none of the issued tokens may appear in it as plain text.
    expect_no_token_in(base::read_whole_file(secrets_path).value());

    // A second process reads the sign-in back.
    EXPECT_EQ(list_json()["accounts"][0]["authentication"]["state"], "ready");

    // A damaged frame is set aside, and the next sign-in starts a new file.
    ASSERT_TRUE(base::write_file_atomic(secrets_path, "{not json", {.mode = 0600}));
    // One listing serves both checks below, because the damaged file is set aside during it and a
    // second run would no longer meet it.
    auto listed = list_json();
    EXPECT_EQ(listed["accounts"][0]["authentication"]["state"], "retry");
    EXPECT_EQ(listed["accounts"][0]["authentication"]["message"],
              secrets_path.string() + ": unreadable sealed secrets file");
    // ".bad" is appended to the full name, giving `account-secrets.json.bad`.
    EXPECT_TRUE(std::filesystem::exists(secrets_path.string() + ".bad"));
    ASSERT_EQ(launcher({"account", "sign-in"}).status.code, 0);
    EXPECT_EQ(list_json()["accounts"][0]["authentication"]["state"], "ready");
}

TEST_F(AccountCommand, AKeychainLibraryTheLoaderCannotTakeLeavesTheSealedFile) {
    // An empty file where the loader looks first stands for a broken libsecret; the
    // keychain is loaded only when the sign-in first needs it, and says which file failed.
    auto broken = root.write("libraries/libsecret-1.so.0", "");
    // The loader reads this variable when a program starts, so it affects the launcher runs that
    // follow and not the test process.
    root.env().set("LD_LIBRARY_PATH", broken.parent_path().string());
    fake.script([](auto& s) { s.minecraft_lifetime = 7200; });
    auto run = launcher({"account", "sign-in"});
    ASSERT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_EQ(run.stdout_text, "Signed in as Alex.\n");
    // The path and the loader's own words must come through, so the user can tell which file to
    // repair.
    EXPECT_NE(run.stderr_text.find("No keychain available: your sign-in is kept in the launcher's own sealed file "
                                   "instead. The keychain said: the keychain needs " +
                                   broken.string() + ": file too short"),
              std::string::npos)
        << run.stderr_text;
    expect_no_token_in(run.stdout_text + run.stderr_text);
    // The broken library is still first in the search path, so this second process also has to get
    // the sign-in from the sealed file.
    EXPECT_EQ(list_json()["accounts"][0]["authentication"]["state"], "ready");
}

TEST_F(AccountCommand, NoClientIdMeansNoSignIn) {
    root.env().set("VARNETH_MSA_CLIENT_ID", "   ");
    // Keeps the keychain out of this test, which is about the client id alone.
    root.env().set("VARNETH_NO_KEYCHAIN", "1");
    auto run = launcher({"account", "sign-in"});
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(run.stderr_text,
              "error: This build of the launcher has no Microsoft sign-in (VARNETH_MSA_CLIENT_ID), so it can't start "
              "the game.\n");
    EXPECT_EQ(list_json()["sign_in_configured"], false);
    // Checked after both runs: the sign-in is refused before any service is contacted, and listing
    // accounts sends no request either.
    EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace varneth::account
