// The desktop portal's Settings of the test's own, on a bus that is already there (see
// `PrivateSessionBus`): `org.freedesktop.portal.Settings` `ReadOne` and the older
// `Read` answer the boolean settings it holds (any other is "not found"), and `change`
// sends `SettingChanged` as a desktop does when the user turns one.
// A test that links it adds libsystemd (sd-bus) to its own dependencies.
// Thread rule: the test's thread; the portal serves the bus on a thread of its own.
#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace varneth::testing {

class FakeSettingsPortal {
public:
    using Key = std::pair<std::string, std::string>;  // namespace, key

    FakeSettingsPortal(std::string const& address, std::map<Key, bool> settings) : m_settings(std::move(settings)) {
        if (sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0 ||
            sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0 ||
            sd_bus_add_object_vtable(m_bus, nullptr, k_path, k_interface, k_vtable, this) < 0 ||
            sd_bus_request_name(m_bus, "org.freedesktop.portal.Desktop", 0) < 0) {
            sd_bus_flush_close_unref(m_bus);
            throw std::runtime_error("the fake portal could not join the bus");
        }
        m_thread = std::thread([this] {
            while (!m_stop) {
                send_changes();
                if (sd_bus_process(m_bus, nullptr) > 0) continue;
                sd_bus_wait(m_bus, 20'000);
            }
        });
    }
    FakeSettingsPortal(FakeSettingsPortal const&) = delete;
    FakeSettingsPortal& operator=(FakeSettingsPortal const&) = delete;
    ~FakeSettingsPortal() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        sd_bus_flush_close_unref(m_bus);
    }

    // Sets the value and announces it on the bus.
    void change(Key const& key, bool value) {
        std::lock_guard lock(m_mutex);
        m_settings[key] = value;
        m_changes.emplace_back(key, value);
    }
    // How many reads were answered with a value.
    int reads() const { return m_reads; }

private:
    static constexpr char const* k_path = "/org/freedesktop/portal/desktop";
    static constexpr char const* k_interface = "org.freedesktop.portal.Settings";

    void send_changes() {
        std::vector<std::pair<Key, bool>> changes;
        {
            std::lock_guard lock(m_mutex);
            changes.swap(m_changes);
        }
        for (auto const& [key, value] : changes) {
            sd_bus_emit_signal(m_bus, k_path, k_interface, "SettingChanged", "ssv", key.first.c_str(),
                               key.second.c_str(), "b", static_cast<int>(value));
        }
    }

    // ReadOne answers v(b); the older Read wraps it once more, v(v(b)).
    static int answer(sd_bus_message* message, void* data, bool wrapped) {
        auto* self = static_cast<FakeSettingsPortal*>(data);
        char const* name_space = nullptr;
        char const* key = nullptr;
        if (sd_bus_message_read(message, "ss", &name_space, &key) < 0) return -EINVAL;
        bool value = false;
        {
            std::lock_guard lock(self->m_mutex);
            auto found = self->m_settings.find({name_space, key});
            if (found == self->m_settings.end()) {
                return sd_bus_reply_method_errorf(message, "org.freedesktop.portal.Error.NotFound",
                                                  "Requested setting not found");
            }
            value = found->second;
        }
        sd_bus_message* reply = nullptr;
        int r = sd_bus_message_new_method_return(message, &reply);
        if (r >= 0 && wrapped) r = sd_bus_message_open_container(reply, SD_BUS_TYPE_VARIANT, "v");
        if (r >= 0) r = sd_bus_message_append(reply, "v", "b", static_cast<int>(value));
        if (r >= 0 && wrapped) r = sd_bus_message_close_container(reply);
        if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        if (r >= 0) ++self->m_reads;
        return r < 0 ? r : 1;
    }
    static int read_one(sd_bus_message* message, void* data, sd_bus_error*) { return answer(message, data, false); }
    static int read(sd_bus_message* message, void* data, sd_bus_error*) { return answer(message, data, true); }

    static constexpr sd_bus_vtable k_vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("ReadOne", "ss", "v", read_one, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Read", "ss", "v", read, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("SettingChanged", "ssv", 0),
        SD_BUS_VTABLE_END,
    };

    sd_bus* m_bus = nullptr;
    std::mutex m_mutex;  // guards the two below
    std::map<Key, bool> m_settings;
    std::vector<std::pair<Key, bool>> m_changes;
    std::atomic<int> m_reads = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

}  // namespace varneth::testing
