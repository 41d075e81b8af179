#pragma once

// The window's long jobs, in one registry: every job that reads or writes the data folders
// while it runs holds a ticket from it from its start to its end, so a question such as
// "may the data folder move now?" is one query and a new job cannot be left out of it.
// Tickets are dropped on whatever thread ends the job; the counts are atomic.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace varneth::long_jobs {

// What a job holds that another operation must wait for.
enum class Touches : std::uint8_t {
    DataFolder,
};

inline constexpr std::size_t k_touches_count = 1;

class Ticket;

class LongJobs {
public:
    LongJobs();

    // A job starts: it is in the registry until the ticket is dropped or `leave` is called.
    [[nodiscard]] Ticket join(Touches touches) const;
    // Keeps `ticket` held exactly while `running`, for a job whose state is a value of
    // its own (a queue, a child process): called after each change of that value.
    void hold(Ticket& ticket, bool running, Touches touches) const;
    bool any_touching(Touches touches) const;
    // How many jobs hold a ticket for `touches` now.
    std::uint32_t count(Touches touches) const;

private:
    friend class Ticket;
    struct Counts {
        std::array<std::atomic<std::uint32_t>, k_touches_count> held{};
    };
    std::shared_ptr<Counts> m_counts;
};

// One job's place in the registry. Empty when default-made; true while the job runs.
class Ticket {
public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept;
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(Ticket const&) = delete;
    Ticket& operator=(Ticket const&) = delete;
    ~Ticket();

    // The job ended; a second call does nothing.
    void leave();
    explicit operator bool() const { return m_counts != nullptr; }

private:
    friend class LongJobs;
    Ticket(std::shared_ptr<LongJobs::Counts> counts, Touches touches);
    std::shared_ptr<LongJobs::Counts> m_counts;
    Touches m_touches = Touches::DataFolder;
};

}  // namespace varneth::long_jobs
