/*
 * Asks the desktop portal for a file chooser over the session bus and turns its answer into paths.
 * choose_with_portal starts a detached thread, on which run_chooser opens a bus connection,
 * subscribes to the request's signal, sends the call and then pumps the bus until on_response has
 * filled the shared Pending. on_response passes each returned address through file_uri_path. The
 * subscription has to come before the call, and Pending has to outlive the pumping.
 */
#include "ui/window/file_chooser.hpp"

#include <systemd/sd-bus.h>

#include <atomic>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace varneth::ui::window {

namespace {

using Paths = std::vector<std::filesystem::path>;

constexpr char const* k_portal = "org.freedesktop.portal.Desktop";
constexpr char const* k_portal_path = "/org/freedesktop/portal/desktop";
// The call returns as soon as the portal has the request; the user's answer comes later
// as the request's "Response" signal.
constexpr std::uint64_t k_call_timeout_us = 25'000'000;

// Keeps tokens distinct when one process asks more than once, even from several threads.
std::atomic<std::uint32_t> g_token_counter = 0;

// The value 0 to 15 of a hex digit in either case, or -1, which file_uri_path takes to mean that
// the "%" starts no escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Shared by run_chooser, which owns it on its stack, and on_response. The outcome starts as an
// empty list, so a cancel needs only to set done.
struct Pending {
    bool done = false;
    Result<Paths> outcome = Paths{};
};

// The request's "Response": (u code, a{sv} results); code 0 is a choice, 1 a cancel.
int on_response(sd_bus_message* message, void* data, sd_bus_error*) {
    auto& pending = *static_cast<Pending*>(data);
    // Set before anything can return, since run_chooser's loop has no other way to end short of a
    // bus error.
    pending.done = true;
    std::uint32_t code = 2;
    if (sd_bus_message_read(message, "u", &code) < 0) {
        pending.outcome = fail("The file chooser's answer could not be read.");
        return 0;
    }
    if (code == 1) return 0;
    if (code != 0) {
        pending.outcome = fail("The file chooser ended without a choice (code {}).", code);
        return 0;
    }
    Paths paths;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") > 0) {
        // Entering returns 0 at the end of the array, which ends the loop.
        while (sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
            char const* key = nullptr;
            if (sd_bus_message_read(message, "s", &key) >= 0 && key && std::string_view(key) == "uris" &&
                sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, "as") > 0) {
                char** uris = nullptr;
                if (sd_bus_message_read_strv(message, &uris) >= 0 && uris) {
                    for (char** uri = uris; *uri; ++uri) {
                        if (auto path = file_uri_path(*uri)) paths.push_back(std::move(*path));
                        // The strings and the array that holds them belong to the caller after
                        // sd_bus_message_read_strv, so both are freed here.
                        free(*uri);
                    }
                    free(uris);
                }
                sd_bus_message_exit_container(message);
            } else {
                // An entry has to be read to its end before its container can be left, so values
                // of other keys are skipped.
                sd_bus_message_skip(message, "v");
            }
            sd_bus_message_exit_container(message);
        }
        sd_bus_message_exit_container(message);
    }
    pending.outcome = std::move(paths);
    return 0;
}

Result<Paths> run_chooser(PathChoice const& choice) {
    sd_bus* bus = nullptr;
    if (int r = sd_bus_open_user(&bus); r < 0) {
        return fail("The desktop's session bus is not reachable: {}.", std::error_code(-r, std::generic_category()).message());
    }
    // Releases the slot and then the connection on every return below.
    struct Closer {
        sd_bus* bus;
        sd_bus_slot* slot = nullptr;
        ~Closer() {
            if (slot) sd_bus_slot_unref(slot);
            sd_bus_flush_close_unref(bus);
        }
    } closer{bus};

    char const* unique = nullptr;
    if (sd_bus_get_unique_name(bus, &unique) < 0 || !unique) return fail("The desktop's session bus gave no name.");
    // The portal names the request after our bus name and the token, so the match is in
    // place before the call and no early answer is missed.
    std::string sender = unique[0] == ':' ? unique + 1 : unique;
    // Bus names contain dots, which object paths do not allow: ":1.42" becomes "1_42", and the
    // request path then ends in "/request/1_42/varneth_4242_0" for process 4242's first token.
    for (auto& c : sender) {
        if (c == '.') c = '_';
    }
    auto token = fmt::format("varneth_{}_{}", ::getpid(), g_token_counter.fetch_add(1));
    auto request = fmt::format("{}/request/{}/{}", k_portal_path, sender, token);
    Pending pending;
    if (sd_bus_match_signal(bus, &closer.slot, nullptr, request.c_str(), "org.freedesktop.portal.Request", "Response",
                            on_response, &pending) < 0) {
        return fail("The file chooser's answer could not be awaited.");
    }

    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::string title = choice.accept_label;
    int r = sd_bus_message_new_method_call(bus, &call, k_portal, k_portal_path, "org.freedesktop.portal.FileChooser",
                                           "OpenFile");
    if (r >= 0) {
        // The 4 counts the key, type and value triples that follow and must change with them.
        // sd-bus takes a "b" as an int, hence the casts.
        r = sd_bus_message_append(call, "ssa{sv}", "", title.c_str(), 4, "handle_token", "s", token.c_str(),
                                  "accept_label", "s", choice.accept_label.c_str(), "multiple", "b",
                                  static_cast<int>(choice.several), "directory", "b", static_cast<int>(choice.folders));
    }
    if (r >= 0) r = sd_bus_call(bus, call, k_call_timeout_us, &error, &reply);
    // Copied before the error is freed, as the message belongs to it. Failures that carry no bus
    // error are described from the negative errno in r.
    std::string why = error.message ? error.message : std::error_code(-r, std::generic_category()).message();
    sd_bus_error_free(&error);
    if (reply) sd_bus_message_unref(reply);
    if (call) sd_bus_message_unref(call);
    if (r < 0) return fail("The desktop offers no file chooser: {}.", why);

    while (!pending.done) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0) return fail("The file chooser's answer was lost: {}.", std::error_code(-r, std::generic_category()).message());
        // A positive result means something was handled and more may be queued, so waiting starts
        // only once the queue is empty. A signal that came in during the call is picked up this
        // way too.
        if (r > 0) continue;
        // No time limit, as the user may leave the chooser open for as long as they like.
        r = sd_bus_wait(bus, UINT64_MAX);
        if (r < 0) return fail("The file chooser's answer was lost: {}.", std::error_code(-r, std::generic_category()).message());
    }
    return std::move(pending.outcome);
}

}  // namespace

std::optional<std::filesystem::path> file_uri_path(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (!uri.starts_with(scheme)) return std::nullopt;
    uri.remove_prefix(scheme.size());
    // "file://localhost/…" names this computer too.
    if (uri.starts_with("localhost/")) uri.remove_prefix(9);
    if (!uri.starts_with('/')) return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // Needs two characters after the "%"; a "%" without two hex digits is kept as it stands,
        // so "/tmp/100%" comes through unchanged.
        if (uri[i] == '%' && i + 2 < uri.size()) {
            int high = hex_value(uri[i + 1]);
            int low = hex_value(uri[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%20" gives 2 * 16 + 0 = 32, a space. Escapes are decoded byte by byte, so a
                // UTF-8 character may take several.
                char decoded = static_cast<char>(high * 16 + low);
                if (decoded == '\0') return std::nullopt;
                path += decoded;
                i += 2;
                continue;
            }
        }
        path += uri[i];
    }
    return std::filesystem::path(path);
}

void choose_with_portal(PathChoice const& choice, PathsChosen answer) {
    try {
        // The thread holds its own copies, as it can outlive the caller's arguments.
        std::thread([choice, answer]() mutable { answer(run_chooser(choice)); }).detach();
    } catch (std::system_error const& error) {
        // With no thread to run on, the answer is called here, on the caller's thread and before
        // this function returns.
        answer(fail("The file chooser could not start: {}.", error.what()));
    }
}

}  // namespace varneth::ui::window
