// A file manager of the test's own: a private session bus (dbus-daemon) pointed at by
// DBUS_SESSION_BUS_ADDRESS for the scope, and on it a service that answers
// `org.freedesktop.FileManager1.ShowItems` and records what it was asked to show.
// A test that links it adds libsystemd (sd-bus) to its own dependencies.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "base/process.hpp"
#include "support/temp_root.hpp"

namespace varneth::testing {

// The service on a bus that is already there.
class FakeFileManager {
public:
    explicit FakeFileManager(std::string const& address) {
        if (sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0 ||
            sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0 ||
            sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                     k_vtable, this) < 0 ||
            sd_bus_request_name(m_bus, "org.freedesktop.FileManager1", 0) < 0) {
            sd_bus_flush_close_unref(m_bus);
            throw std::runtime_error("the fake file manager could not join the bus");
        }
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (sd_bus_process(m_bus, nullptr) > 0) continue;
                sd_bus_wait(m_bus, 50'000);
            }
        });
    }
    FakeFileManager(FakeFileManager const&) = delete;
    FakeFileManager& operator=(FakeFileManager const&) = delete;
    ~FakeFileManager() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        sd_bus_flush_close_unref(m_bus);
    }
    using Calls = std::vector<std::pair<std::vector<std::string>, std::string>>;
    // The calls' address lists and start-up ids so far.
    Calls calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // The calls, once the bus thread has stopped.
    Calls stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return calls();
    }

private:
    static int show_items(sd_bus_message* message, void* data, sd_bus_error*) {
        auto* self = static_cast<FakeFileManager*>(data);
        char** uris = nullptr;
        char const* startup = nullptr;
        if (sd_bus_message_read_strv(message, &uris) < 0 || sd_bus_message_read(message, "s", &startup) < 0) return -EINVAL;
        std::vector<std::string> list;
        for (char** uri = uris; uri && *uri; ++uri) {
            list.emplace_back(*uri);
            free(*uri);
        }
        free(uris);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_calls.emplace_back(std::move(list), startup);
        }
        return sd_bus_reply_method_return(message, "");
    }
    static constexpr sd_bus_vtable k_vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("ShowItems", "ass", "", show_items, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    sd_bus* m_bus = nullptr;
    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    Calls m_calls;
    std::thread m_thread;
};

// A private session bus in `folder`, set as the session bus in `env` for the scope.
// `address()` is empty when dbus-daemon could not start (the failure is recorded).
class PrivateSessionBus {
public:
    PrivateSessionBus(std::filesystem::path const& folder, ScopedEnv& env) {
        std::filesystem::create_directories(folder);
        m_address = "unix:path=" + (folder / "bus").string();
        auto config = folder / "bus.conf";
        std::string text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>" + m_address + "</listen>"
                           "<auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n";
        if (auto written = base::write_file_atomic(config, text); !written) {
            ADD_FAILURE() << written.error();
            m_address.clear();
            return;
        }
        base::ChildSpec spec{.program = "/usr/bin/dbus-daemon",
                             .args = {"--config-file=" + config.string(), "--nofork", "--print-address"}};
        spec.stdin_ = base::Stdio::Null;
        spec.stdout_ = base::Stdio::Pipe;
        spec.stderr_ = base::Stdio::Null;
        auto daemon = base::spawn(spec);
        if (!daemon) {
            ADD_FAILURE() << daemon.error();
            m_address.clear();
            return;
        }
        m_daemon.emplace(std::move(*daemon));
        // The daemon prints its address once it listens.
        std::string printed;
        char byte = 0;
        while (printed.find('\n') == std::string::npos && ::read(m_daemon->stdout_pipe().get(), &byte, 1) == 1) printed += byte;
        env.set("DBUS_SESSION_BUS_ADDRESS", m_address);
    }
    PrivateSessionBus(PrivateSessionBus const&) = delete;
    PrivateSessionBus& operator=(PrivateSessionBus const&) = delete;
    ~PrivateSessionBus() {
        if (m_daemon) {
            m_daemon->kill_group(SIGTERM);
            best_effort(m_daemon->wait());
        }
    }
    std::string const& address() const { return m_address; }
    // Whether the machine has the bus daemon at all.
    static bool available() { return ::access("/usr/bin/dbus-daemon", X_OK) == 0; }

private:
    std::string m_address;
    std::optional<base::Child> m_daemon;
};

}  // namespace varneth::testing
