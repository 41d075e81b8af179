/*
 * Keeps a fixed table of paths that a signal handler unlinks before the signal takes its earlier
 * course. Constructors claim a slot and destructors release it, with one atomic state per slot as
 * the only coordination between threads and the handler. Nothing in the handler allocates or
 * locks, because it may interrupt code that is in the middle of either.
 */
#include "base/removed_on_signal.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

namespace varneth::base {

namespace {

constexpr std::size_t k_slots = 64;
constexpr std::array<int, 3> k_signals = {SIGTERM, SIGINT, SIGHUP};

// A slot goes Free, Filling, Ready and back to Free. Filling reserves it for one thread while its
// path is still incomplete, and the handler skips it then.
enum SlotState : int { Free, Filling, Ready };

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the slots are read from a signal handler");

std::array<Slot, k_slots> s_slots;
std::array<struct sigaction, k_signals.size()> s_previous{};

extern "C" void remove_registered_files(int signal, siginfo_t* info, void* context) {
    for (std::size_t i = 0; i < k_signals.size(); ++i) {
        if (k_signals[i] != signal) continue;
        // unlink may change errno, which the interrupted code may be about to read.
        int saved = errno;
        for (auto& slot : s_slots) {
            if (slot.state.load() == Ready) ::unlink(slot.path);
        }
        errno = saved;
        auto const& previous = s_previous[i];
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(signal, info, context);
        } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
            previous.sa_handler(signal);
        } else {
            // The default action, as the signal would have had: the process ends by it.
            ::signal(signal, SIG_DFL);
            ::raise(signal);
        }
        return;
    }
}

void install_once() {
    static std::once_flag s_installed;
    std::call_once(s_installed, [] {
        struct sigaction action {};
        action.sa_sigaction = remove_registered_files;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        // Each signal is queried before it is replaced, so s_previous already holds the old action
        // if the signal arrives as soon as the new handler is in place.
        for (std::size_t i = 0; i < k_signals.size(); ++i) {
            // A signal the process ignores stays ignored: it ends nothing, so nothing
            // is to be removed.
            if (::sigaction(k_signals[i], nullptr, &s_previous[i]) != 0 || s_previous[i].sa_handler == SIG_IGN) {
                continue;
            }
            ::sigaction(k_signals[i], &action, &s_previous[i]);
        }
    });
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(std::filesystem::path const& path) {
    auto const& text = path.native();
    // The terminating NUL must fit too, so the longest path taken is PATH_MAX - 1 bytes.
    if (text.size() >= PATH_MAX) return;
    install_once();
    for (std::size_t i = 0; i < s_slots.size(); ++i) {
        // Set afresh on each turn, because a failed exchange overwrites it with the state it
        // found.
        int expected = Free;
        if (!s_slots[i].state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(s_slots[i].path, text.c_str(), text.size() + 1);
        // Stored after the copy, so a handler that sees Ready sees the whole path.
        s_slots[i].state.store(Ready);
        m_slot = static_cast<int>(i);
        return;
    }
}

// Only ends the registration; the file itself is left alone.
RemovedOnSignal::~RemovedOnSignal() {
    if (m_slot >= 0) s_slots[static_cast<std::size_t>(m_slot)].state.store(Free);
}

}  // namespace varneth::base
