/*
 * Asks the desktop's file manager over the session bus to show a file, and falls back to opening
 * its folder. A path is first made absolute and percent-encoded, then sent in one ShowItems call
 * through functions bound at run time. The bound functions, or the failure to bind them, are
 * shared by the whole process. reveal_file runs this sequence on a detached thread so that its
 * caller doesn't wait for the bus.
 */
#include "services/desktop/file_manager.hpp"

#include <systemd/sd-bus.h>

#include <cstring>
#include <thread>

#include "base/system_library.hpp"
#include "services/desktop/opener.hpp"

namespace varneth::desktop {

namespace {

namespace fs = std::filesystem;

// A file manager that is started for the call may take a while to answer.
constexpr std::uint64_t k_call_timeout_us = 10'000'000;

// The few calls of sd-bus the request needs, bound from libsystemd on first use. Only
// the header's types are taken at build time; nothing links the library.
struct Bus {
    decltype(&sd_bus_open_user) open_user = nullptr;
    decltype(&sd_bus_message_new_method_call) new_method_call = nullptr;
    decltype(&sd_bus_message_append) append = nullptr;
    decltype(&sd_bus_call) call = nullptr;
    decltype(&sd_bus_message_unref) message_unref = nullptr;
    decltype(&sd_bus_error_free) error_free = nullptr;
    decltype(&sd_bus_flush_close_unref) close = nullptr;
};

Result<Bus> load_bus() {
    auto library = TRY(base::SystemLibrary::open("libsystemd.so.0", "Showing a file in the file manager"));
    Bus bus;
    if (!library.bind("sd_bus_open_user", bus.open_user) ||
        !library.bind("sd_bus_message_new_method_call", bus.new_method_call) ||
        !library.bind("sd_bus_message_append", bus.append) || !library.bind("sd_bus_call", bus.call) ||
        !library.bind("sd_bus_message_unref", bus.message_unref) || !library.bind("sd_bus_error_free", bus.error_free) ||
        !library.bind("sd_bus_flush_close_unref", bus.close)) {
        return library.failure();
    }
    return bus;
}

// The static is initialised once, even with several threads calling. A failed load is kept as
// well, so later calls get the same error without another try.
Result<Bus> const& bus_calls() {
    static Result<Bus> const loaded = load_bus();
    return loaded;
}

// Normalising works on the text alone: "/a/./b/../c.jar" becomes "/a/c.jar", and the file need not
// exist. If the working directory can't be read, the path comes back as given.
fs::path absolute_path(fs::path const& path) {
    std::error_code error;
    auto absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal();
}

bool kept_in_uri(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string file_uri(fs::path const& path) {
    static constexpr char k_hex[] = "0123456789ABCDEF";
    auto text = absolute_path(path).string();
    std::string uri = "file://";
    uri.reserve(uri.size() + text.size());
    // The bytes must be unsigned, or those from 0x80 up could turn negative and index outside
    // k_hex. For "#", 0x23, the high half gives 2 and the low half 3, so "%23" is written.
    for (unsigned char c : text) {
        if (kept_in_uri(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += k_hex[c >> 4];
            uri += k_hex[c & 0xF];
        }
    }
    return uri;
}

Result<void> show_in_file_manager(fs::path const& path) {
    auto const& calls = bus_calls();
    if (!calls) return tl::unexpected(calls.error());
    auto uri = file_uri(path);
    sd_bus* bus = nullptr;
    // sd-bus reports failures as negative errno values, hence the changed sign for strerror.
    if (int r = calls->open_user(&bus); r < 0) return fail("No session bus: {}", std::strerror(-r));
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = calls->new_method_call(bus, &call, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                   "org.freedesktop.FileManager1", "ShowItems");
    // One address in the list, and no start-up id: the launcher has none to hand over.
    if (r >= 0) r = calls->append(call, "ass", 1, uri.c_str(), "");
    if (r >= 0) r = calls->call(bus, call, k_call_timeout_us, &error, &reply);
    // The text is copied here because error_free below releases the message it comes from. The
    // bus's own message is preferred over the errno text.
    std::string reason = error.message ? error.message : (r < 0 ? std::strerror(-r) : "");
    calls->error_free(&error);
    if (reply) calls->message_unref(reply);
    if (call) calls->message_unref(call);
    calls->close(bus);
    if (r < 0) return fail("The file manager didn't show {}: {}", absolute_path(path).string(), reason);
    return {};
}

Result<Revealed> reveal_file_now(fs::path const& path) {
    if (show_in_file_manager(path)) return Revealed::FileManager;
    auto absolute = absolute_path(path);
    // The parent of "/" is "/" itself, so the root folder is opened as it is.
    auto folder = absolute.has_parent_path() && absolute.parent_path() != absolute ? absolute.parent_path() : absolute;
    if (auto opened = open_with_desktop(folder); !opened) return fail(std::move(opened).error().text);
    return Revealed::Folder;
}

void reveal_file(fs::path const& path) {
    try {
        // The path is captured by copy, since the detached thread can outlive the caller's
        // reference.
        std::thread([path] { best_effort(reveal_file_now(path)); }).detach();
    } catch (std::system_error const&) {
        auto absolute = absolute_path(path);
        best_effort(open_with_desktop(absolute.has_parent_path() ? absolute.parent_path() : absolute));
    }
}

}  // namespace varneth::desktop
