// The shader-API record a thread's checks use: an operation on one instance's game puts
// that game's record into its thread's cell, and every shader check on the thread uses
// it, falling back to the selected version's record when the cell is empty. Each thread
// has its own cell, empty when the thread starts, so two workers may check against two
// games at once.
// The cell is generic over the record, which needs only an optional `game_folder`.
// Thread rule: each function touches the calling thread's cell only.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

namespace varneth::shader_packs {

// Whether two folder paths are the same, part by part: repeated and trailing
// separators do not matter.
bool same_folder(std::filesystem::path const& a, std::filesystem::path const& b);

namespace detail {
template <class Record>
std::optional<Record>& thread_cell() {
    thread_local std::optional<Record> s_cell;
    return s_cell;
}
}  // namespace detail

// Puts the record (or nothing) into the thread's cell, dropping what was there.
template <class Record>
void with_thread_state(std::optional<Record> record) {
    detail::thread_cell<Record>() = std::move(record);
}

// Puts the record into the cell and gives back what was there.
template <class Record>
std::optional<Record> swap_thread_state(Record record) {
    return std::exchange(detail::thread_cell<Record>(), std::optional<Record>(std::move(record)));
}

// A copy of the cell's record, or nothing.
template <class Record>
std::optional<Record> thread_state() {
    return detail::thread_cell<Record>();
}

// False for an empty cell; true for a record without a game folder; else whether the
// record was made for `game_folder`.
template <class Record>
bool thread_state_is_for(std::filesystem::path const& game_folder) {
    auto const& cell = detail::thread_cell<Record>();
    if (!cell) {
        return false;
    }
    if (!cell->game_folder) {
        return true;
    }
    return same_folder(*cell->game_folder, game_folder);
}

// Sets the record of `game_folder` for the scope and puts the previous value back when
// the scope ends, by any way out; nothing changes when the cell is already for it.
template <class Record>
class ScopedThreadState {
public:
    template <class MakeRecord>
    ScopedThreadState(std::filesystem::path const& game_folder, MakeRecord&& make) {
        if (!thread_state_is_for<Record>(game_folder)) {
            m_previous = swap_thread_state<Record>(make());
            m_restore = true;
        }
    }
    ScopedThreadState(ScopedThreadState const&) = delete;
    ScopedThreadState& operator=(ScopedThreadState const&) = delete;
    ~ScopedThreadState() {
        if (m_restore) {
            with_thread_state<Record>(std::move(m_previous));
        }
    }

private:
    std::optional<Record> m_previous;
    bool m_restore = false;
};

}  // namespace varneth::shader_packs
