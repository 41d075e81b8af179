// The desktop keychain on a private session bus: a keyring service that owns its name
// but never answers, and gnome-keyring holding items that another program wrote.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <sstream>

#include "services/account/keychain.hpp"
#include "services/account/secret_store.hpp"
#include "support/test_keyring.hpp"
#include "base/process.hpp"
#include "support/temp_root.hpp"

namespace varneth::account {
namespace {

using testing::keychain_items;
using testing::in_a_fresh_process;
using testing::PrivateBus;
using varneth::testing::TempRoot;

// Owns the Secret Service's bus name on a connection of its own and drops every call
// made to it, as a keyring daemon that hangs would.
class SilentSecretService {
public:
    explicit SilentSecretService(std::string const& address) {
        GError* error = nullptr;
        m_connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!m_connection) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        g_dbus_connection_set_exit_on_close(m_connection, FALSE);
        g_dbus_connection_add_filter(m_connection, &SilentSecretService::drop_calls, &m_dropped, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!reply) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        guint32 outcome = 0;
        g_variant_get(reply, "(u)", &outcome);
        g_variant_unref(reply);
        EXPECT_EQ(outcome, 1u) << "the name is not ours";
    }

    ~SilentSecretService() {
        if (m_connection) {
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
    }

    // Calls that reached the name and were never answered.
    int dropped() const { return m_dropped.load(); }

private:
    static GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer dropped) {
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            static_cast<std::atomic<int>*>(dropped)->fetch_add(1);
            g_object_unref(message);
            return nullptr;
        }
        return message;
    }

    GDBusConnection* m_connection = nullptr;
    std::atomic<int> m_dropped{0};
};

TEST(KeychainStore, AKeyringThatNeverAnswersRunsOutOfTime) {
    in_a_fresh_process([&] {
        TempRoot root;
        PrivateBus bus(root.env(), PrivateBus::Keyring::None);
        SilentSecretService silent(bus.address());
        KeychainStore store(std::make_shared<SecretServiceKeychain>(), std::chrono::seconds(1));
        std::string const sentence =
            "Your system keyring didn't answer within 1 seconds. Make sure it is running and unlocked, then restart "
            "the launcher.";

        auto first = store.load("0123456789abcdef0123456789abcdef");
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error(), sentence);
        EXPECT_GT(silent.dropped(), 0);

        // Later calls give up without asking the keyring again.
        int asked = silent.dropped();
        auto stored = store.store("0123456789abcdef0123456789abcdef", "{}");
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error(), sentence);
        auto deleted = store.delete_secret("0123456789abcdef0123456789abcdef");
        ASSERT_FALSE(deleted);
        EXPECT_EQ(deleted.error(), sentence);
        EXPECT_EQ(silent.dropped(), asked);
        EXPECT_EQ(store.timed_out_calls(), 1);
    });
}

// An item that `secret-tool` writes for an account, as another program would; extra
// attributes keep it from replacing an item that is already there.
void write_foreign_item(std::string const& key, std::string const& label, std::string const& secret,
                        std::vector<std::string> const& extra = {}) {
    std::vector<std::string> args{"store", "--label=" + label, "service", k_keychain_service_id, "account", key};
    args.insert(args.end(), extra.begin(), extra.end());
    auto child = base::spawn({.program = "secret-tool",
                              .args = args,
                              .stdin_ = base::Stdio::Pipe,
                              .stdout_ = base::Stdio::Null,
                              .stderr_ = base::Stdio::Null});
    ASSERT_TRUE(child) << child.error();
    ASSERT_EQ(::write(child->stdin_pipe().get(), secret.data(), secret.size()),
              static_cast<ssize_t>(secret.size()));
    child->stdin_pipe().reset();
    auto status = child->wait();
    ASSERT_TRUE(status && status->succeeded());
}

int item_count(std::string const& listing) {
    int count = 0;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        count += line.starts_with("[/") ? 1 : 0;
    }
    return count;
}

TEST(SecretServiceKeychain, ItemsOfOtherProgramsInGnomeKeyring) {
    in_a_fresh_process([&] {
        TempRoot root;
        PrivateBus bus(root.env(), PrivateBus::Keyring::GnomeKeyring);
        SecretServiceKeychain keychain;
        struct Foreign {
            std::string label;
            std::string secret;
            std::vector<std::string> extra;
        };
        struct Case {
            char const* name;
            std::string key;
            std::vector<Foreign> foreign;
            // Whether `load` finds text before the launcher stores its own.
            bool finds_text;
            bool replace;
        };
        std::vector<Case> const cases = {
            {"the probe key", k_keychain_probe_key, {}, false, false},
            {"another label", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", {{"Someone else's label", R"({"other":1})", {}}}, true,
             true},
            {"two items of another program",
             "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
             {{"First", "first text", {}}, {"Second", "second text", {"note", "copy"}}},
             true,
             false},
            {"secret bytes that are not UTF-8", "cccccccccccccccccccccccccccccccc", {{"Bytes", "\xff\xfe", {}}}, false,
             true},
        };
        // "SNAP" set, even empty, sends every call through libsecret's sandbox-aware opening,
        // which outside a sandbox it recognises reaches the same D-Bus service.
        for (bool sandbox_hint : {false, true}) {
            SCOPED_TRACE(sandbox_hint ? "with the sandbox hint" : "on the session bus");
            if (sandbox_hint) {
                root.env().set("SNAP", "");
            } else {
                root.env().unset("SNAP");
            }
            for (auto const& c : cases) {
                SCOPED_TRACE(c.name);
                for (auto const& item : c.foreign) {
                    write_foreign_item(c.key, item.label, item.secret, item.extra);
                }
                auto listing = keychain_items(c.key);
                ASSERT_EQ(item_count(listing), static_cast<int>(c.foreign.size())) << listing;

                auto loaded = keychain.load(c.key);
                ASSERT_TRUE(loaded) << loaded.error();
                if (c.finds_text) {
                    // With two items either may be the keyring's first; it is read whole.
                    ASSERT_TRUE(loaded->has_value());
                    EXPECT_TRUE(std::any_of(c.foreign.begin(), c.foreign.end(),
                                            [&](Foreign const& item) { return item.secret == **loaded; }))
                        << **loaded;
                } else {
                    EXPECT_EQ(*loaded, std::nullopt);
                }

                if (c.replace) {
                    // Two stores leave one item, holding the second text.
                    ASSERT_TRUE(keychain.store(c.key, "older text"));
                    ASSERT_TRUE(keychain.store(c.key, "new text"));
                    EXPECT_EQ(*keychain.load(c.key), std::optional<std::string>("new text"));
                    listing = keychain_items(c.key);
                    EXPECT_EQ(item_count(listing), 1) << listing;
                    EXPECT_NE(listing.find(std::string("label = ") + k_keychain_item_label), std::string::npos)
                        << listing;
                }

                auto deleted = keychain.delete_secret(c.key);
                ASSERT_TRUE(deleted) << deleted.error();
                EXPECT_EQ(item_count(keychain_items(c.key)), 0);
                EXPECT_EQ(*keychain.load(c.key), std::nullopt);
            }
        }
    });
}

TEST(SecretStore, KeepsItsSecretsInGnomeKeyringUnderItsOwnLabel) {
    in_a_fresh_process([&] {
        TempRoot root;
        root.env().unset("VARNETH_NO_KEYCHAIN");
        PrivateBus bus(root.env(), PrivateBus::Keyring::GnomeKeyring);
        // A keyring daemon started on a machine busy with parallel builds can take longer
        // than the product's limit to write its first item; the limit is not what this
        // test is about.
        auto store = open_secret_store(nullptr, std::chrono::minutes(2));
        ASSERT_TRUE(store->is_persistent());
        auto stored = store->store("tailscale-api-token", "tskey-api-secret");
        ASSERT_TRUE(stored) << stored.error();
        auto listing = keychain_items("tailscale-api-token");
        EXPECT_EQ(item_count(listing), 1) << listing;
        EXPECT_NE(listing.find(std::string("label = ") + k_secret_item_label), std::string::npos) << listing;
        EXPECT_EQ(store->load("tailscale-api-token").value(), "tskey-api-secret");
        ASSERT_TRUE(store->delete_secret("tailscale-api-token"));
        EXPECT_EQ(item_count(keychain_items("tailscale-api-token")), 0);
    });
}

}  // namespace
}  // namespace varneth::account
