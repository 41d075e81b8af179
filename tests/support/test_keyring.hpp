// Test helpers: a keychain back end whose answers the test scripts; a private D-Bus
// session bus, optionally with gnome-keyring's Secret Service on it (unlocked with a
// test password), pointed at by DBUS_SESSION_BUS_ADDRESS for the scope; and the
// keychain items as `secret-tool` sees them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "services/account/keychain.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "support/temp_root.hpp"

namespace varneth::account::testing {

// A keychain whose answers the test scripts: working, failing, or never answering.
class FakeKeychain final : public KeychainBackend {
public:
    std::map<std::string, std::string> items;
    std::atomic<bool> failing{false};
    std::atomic<bool> hanging{false};
    std::atomic<int> calls{0};

    Result<std::optional<std::string>> load(std::string const& key) override {
        TRY(answer());
        auto found = items.find(key);
        return found == items.end() ? std::optional<std::string>() : std::optional<std::string>(found->second);
    }
    Result<void> store(std::string const& key, std::string const& secret) override {
        TRY(answer());
        items[key] = secret;
        return {};
    }
    Result<void> delete_secret(std::string const& key) override {
        TRY(answer());
        items.erase(key);
        return {};
    }
    bool is_persistent() const override { return true; }
    std::optional<fs::path> operation_lock_path() const override { return std::nullopt; }
    std::mutex& operation_mutex() override { return shared_account_mutex(); }

    ~FakeKeychain() override { release(); }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }

private:
    Result<void> answer() {
        ++calls;
        if (hanging) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_released; });
        }
        if (failing) {
            return fail("The keychain is locked");
        }
        return {};
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
};

// GLib's shared session connection outlives a private bus that went away: references
// that GLib and libsecret keep hold it, closed, for the rest of the process, and every
// later keychain call of the process meets that closed connection. So a test with a
// bus of its own runs its body in a fresh start of the test program; the child's exit
// status carries the verdict, its standard error the why.
inline void in_a_fresh_process(std::function<void()> const& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

class PrivateBus {
public:
    enum class Keyring { None, GnomeKeyring };

    PrivateBus(varneth::testing::ScopedEnv& env, Keyring keyring) {
        // The bus starts no services on demand: a call that came before the test's
        // keyring owned its name would start a second gnome-keyring, without the
        // password, and the two would race for the name.
        m_config = std::filesystem::temp_directory_path() / ("varneth-test-bus-" + std::to_string(::getpid()) + "-" +
                                                            std::to_string(next_bus_number()) + ".conf");
        if (auto written = base::write_file_atomic(m_config, k_bus_config); !written) {
            ADD_FAILURE() << written.error();
            return;
        }
        auto bus = base::spawn({.program = "dbus-daemon",
                                .args = {"--config-file=" + m_config.string(), "--nofork", "--print-address=1"},
                                .stdout_ = base::Stdio::Pipe,
                                .stderr_ = base::Stdio::Null});
        if (!bus) {
            ADD_FAILURE() << bus.error();
            return;
        }
        m_bus.emplace(std::move(*bus));
        std::string line;
        char c = 0;
        while (::read(m_bus->stdout_pipe().get(), &c, 1) == 1 && c != '\n') {
            line += c;
        }
        m_address = line;
        env.set("DBUS_SESSION_BUS_ADDRESS", line);
        if (keyring == Keyring::None) {
            return;
        }
        auto daemon = base::spawn({.program = "gnome-keyring-daemon",
                                   .args = {"--foreground", "--unlock", "--components=secrets"},
                                   .stdin_ = base::Stdio::Pipe,
                                   .stdout_ = base::Stdio::Null,
                                   .stderr_ = base::Stdio::Null});
        if (!daemon) {
            ADD_FAILURE() << daemon.error();
            return;
        }
        m_keyring.emplace(std::move(*daemon));
        (void)::write(m_keyring->stdin_pipe().get(), "test-password", 13);
        m_keyring->stdin_pipe().reset();
        // Set-up, not a timing check: wait until the service answers and has made
        // its login collection from the password. A search answers before that; a
        // store that came first would ask for a new keyring through a prompt nobody
        // answers, and hang until the keyring limit. On a loaded machine the start
        // takes many seconds; the bound only ends a daemon that never comes up.
        SecretServiceKeychain keychain;
        auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < give_up) {
            if (keychain.load(k_keychain_probe_key) && has_default_collection()) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "gnome-keyring did not start";
    }

    // True once the Secret Service resolves its "default" alias to a collection.
    static bool has_default_collection() {
        auto reply = base::run_capture({.program = "dbus-send",
                                        .args = {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                                                 "/org/freedesktop/secrets",
                                                 "org.freedesktop.Secret.Service.ReadAlias", "string:default"}});
        return reply && reply->status.succeeded() && reply->stdout_text.find("/collection/") != std::string::npos;
    }

    ~PrivateBus() {
        for (auto* child : {&m_keyring, &m_bus}) {
            if (*child) {
                (*child)->kill_group(SIGTERM);
                best_effort((*child)->wait());
            }
        }
        if (!m_config.empty()) {
            std::error_code ignored;
            std::filesystem::remove(m_config, ignored);
        }
    }

    std::string const& address() const { return m_address; }

private:
    // A session bus as the system's, less its services started on demand.
    static constexpr char const* k_bus_config = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

    static int next_bus_number() {
        static std::atomic<int> number{0};
        return number++;
    }

    std::filesystem::path m_config;
    std::string m_address;
    std::optional<base::Child> m_bus;
    std::optional<base::Child> m_keyring;
};

// `secret-tool search --all` of the launcher's items of one account.
inline std::string keychain_items(std::string const& account) {
    auto run = base::run_capture({.program = "secret-tool",
                                  .args = {"search", "--all", "--unlock", "service", k_keychain_service_id, "account",
                                           account}});
    return run ? run->stdout_text + run->stderr_text : run.error();
}

}  // namespace varneth::account::testing
