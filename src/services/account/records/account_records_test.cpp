/*
 * Checks which JSON texts read as records, the exact text written back, and what a save does to
 * real files. The reading and id tests run tables of inputs through one call, with SCOPED_TRACE
 * naming the input that failed. The save tests build a folder under a TempRoot, call
 * save_accounts, then look at the files left behind.
 */
#include "services/account/records/account_records.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/files.hpp"
#include "support/cut_writes.hpp"
#include "support/temp_root.hpp"

namespace varneth::account::records {
namespace {

// Covers the object form and the array form of both records, with rows that break one rule each
// beside rows that read.
TEST(AccountRecords, ReadsAccountsByTheirRules) {
    struct Case {
        std::string json;
        bool readable;
    } cases[] = {
        {R"({"accounts": []})", true},
        {R"({"selected": "u"})", false},
        {R"({"accounts": [], "accounts": []})", false},
        {R"({"accounts": [{"uuid": "u"}]})", false},
        {R"({"accounts": [{"uuid": "u", "name": "n", "skin": ["url"]}]})", false},
        {R"({"accounts": [{"uuid": "u", "name": "n", "skin": ["url", 1]}]})", false},
        {R"({"accounts": [{"uuid": "u", "name": "n", "skin": null, "cape": null}]})", true},
        {R"({"accounts": [["u", "n", ["url", "slim"], "cape"]], "selected": null})", true},
        {R"({"accounts": [["u", "n", null, null, 5]]})", false},
        {R"([[], "u"])", true},
        {R"([[], null, ["x"]])", true},
        {R"([[]])", false},
        {R"([[], null, [], 1])", false},
        {R"({"accounts": [], "offline": [1]})", false},
        {R"({"accounts": [], "offline": null})", false},
        {R"({"accounts": [], "selected": 1})", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto accounts = read_accounts(c.json);
        // error() is asked for only when the read failed, since a successful result holds a value
        // instead.
        EXPECT_EQ(bool(accounts), c.readable) << (accounts ? "" : accounts.error());
    }
    auto empty = read_accounts(R"({"accounts": []})").value();
    EXPECT_EQ(empty, Accounts{});
    // The account array stops after the skin, which shows that a trailing cape may be left out. No
    // account is called "nobody", yet the selection is kept.
    auto full = read_accounts(R"({"accounts": [["u", "n", ["url", "slim"]]], "selected": "nobody"})").value();
    EXPECT_EQ(full.selected, "nobody");
    // The outer parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ(full.accounts.at(0).skin, (std::pair<std::string, std::string>("url", "slim")));
}

// Comparing the whole text pins key order, indentation and the nulls for absent values, so a
// change to any of them fails here.
TEST(AccountRecords, WritesAccountsWithoutOffline) {
    Accounts accounts{{{"u", "n", std::nullopt, "cape-url"}}, std::nullopt, {"gone"}};
    EXPECT_EQ(write_accounts(accounts), R"({
  "accounts": [
    {
      "uuid": "u",
      "name": "n",
      "skin": null,
      "cape": "cape-url"
    }
  ],
  "selected": null
})");
}

// The input leaves out sign_in_required and xuid; the output carries them as false and null, so
// the text grows although the values stay the same.
TEST(AccountRecords, SecretsRoundTrip) {
    auto secrets = read_secrets(R"({"refresh_token": "r", "minecraft_token": "m", "minecraft_expires_at": 9})");
    ASSERT_TRUE(secrets);
    EXPECT_FALSE(secrets->sign_in_required);
    EXPECT_FALSE(secrets->xuid);
    EXPECT_EQ(write_secrets(*secrets),
              R"({"refresh_token":"r","sign_in_required":false,"minecraft_token":"m","minecraft_expires_at":9,"xuid":null})");
    // In turn: expiry as a string, a negative expiry, no expiry, the array form, and a key given
    // twice.
    for (auto const* bad : {
             R"({"refresh_token": "r", "minecraft_token": "m", "minecraft_expires_at": "9"})",
             R"({"refresh_token": "r", "minecraft_token": "m", "minecraft_expires_at": -1})",
             R"({"refresh_token": "r", "minecraft_token": "m"})",
             R"(["r", false, "m", 9])",
             R"({"refresh_token": "r", "refresh_token": "r", "minecraft_token": "m", "minecraft_expires_at": 9})",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(read_secrets(bad));
    }
}

TEST(AccountRecords, SaveRemovesOfflinePicturesNamedByUuidsOnly) {
    testing::TempRoot root;
    auto folder = root.path() / "launcher";
    auto const id = std::string("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
    auto skin = root.write("launcher/skins/" + id + ".png", "skin");
    auto cape = root.write("launcher/skins/" + id + ".cape.png", "cape");
    // Joined to the skins folder, "../secret" plus ".png" would resolve to this very file, so its
    // survival shows that the entry was passed over.
    auto outside = root.write("launcher/secret.png", "keep");
    // The pictures are named in lower case but the entry is in upper case, so they go only if the
    // save lowers the id first.
    auto upper = id;
    for (auto& c : upper) c = static_cast<char>(std::toupper(c));
    Accounts accounts;
    accounts.offline = {upper, "../secret", "missing-entry"};

    ASSERT_TRUE(save_accounts(folder / "accounts.json", accounts));
    EXPECT_FALSE(std::filesystem::exists(skin));
    EXPECT_FALSE(std::filesystem::exists(cape));
    EXPECT_TRUE(std::filesystem::exists(outside));
    auto written = base::read_whole_file(folder / "accounts.json").value();
    EXPECT_EQ(written.find("offline"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "accounts.json").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AccountRecords, ADamagedFileIsSetAsideNotWrittenOver) {
    testing::TempRoot root;
    // The text breaks off after the first account, so it does not parse even though that account
    // is complete.
    auto file = root.write("launcher/accounts.json", R"({"accounts": [{"uuid": "a", "name": "Alex"}, )");
    Accounts signed_in{.accounts = {{"b", "Blake", std::nullopt, std::nullopt}}, .selected = "b"};
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(save_accounts(file, signed_in));
    // Ends the capture and returns what the save printed. The checks below leave the reason in the
    // parentheses and the end of the copy's name open.
    auto told = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(told.starts_with("warning: accounts.json could not be read (")) << told;
    EXPECT_NE(told.find("; it is kept as accounts.json.damaged-"), std::string::npos) << told;
    // The copy must hold the damaged text byte for byte, so the account in it can still be
    // recovered by hand.
    EXPECT_EQ(testing::set_aside_copies(file), std::vector<std::string>{R"({"accounts": [{"uuid": "a", "name": "Alex"}, )"});
    // Equality can hold because signed_in has no offline entries; those are not written and would
    // be missing after reading back.
    EXPECT_EQ(read_accounts(base::read_whole_file(file).value()).value(), signed_in);

    // A file that reads is replaced as always, and nothing more is set aside.
    ASSERT_TRUE(save_accounts(file, Accounts{}));
    // The one copy is still that of the first save.
    EXPECT_EQ(testing::set_aside_copies(file).size(), 1u);
}

TEST(AccountRecords, UuidForms) {
    EXPECT_TRUE(is_uuid_text("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
    EXPECT_TRUE(is_uuid_text("0A1B2C3D4E5F60718293A4B5C6D7E8F9"));
    // Besides the empty text and a path: 31 digits, a "g" in the last place of 36, a digit where
    // the first hyphen belongs, and 32 digits followed by a slash, which makes 33 characters.
    for (auto const* bad : {"", "../x", "0a1b2c3d4e5f60718293a4b5c6d7e8f", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fg",
                            "0a1b2c3d44e5f-6071-8293-a4b5c6d7e8f9", "0a1b2c3d4e5f60718293a4b5c6d7e8f9/"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(is_uuid_text(bad));
    }
}

}  // namespace
}  // namespace varneth::account::records
