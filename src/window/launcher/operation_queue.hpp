// The window's operation queue of version installs, which run one at a time: the
// entries and the two rules of the queue itself, adding (duplicates dropped) and taking
// the next entry (held back for the version a waiting game needs, blocked by a removal).
// Thread rule: pure; the UI thread owns the queue.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game/instances/versions.hpp"
#include "game/release_selection/release_selection.hpp"

namespace varneth::launcher {

enum class OperationKind : std::uint8_t {
    // Installed only when the version is still missing when its turn comes.
    IfMissing,
    // Installed for an instance, which then plays it.
    ForInstance,
    // The newest release, installed unconditionally.
    Plain,
};

struct Operation {
    release_selection::ReleaseRecord record;
    OperationKind kind = OperationKind::Plain;
    // The instance's identity, for `ForInstance`.
    std::optional<instances::InstanceIdentity> identity{};

    std::string const& tag() const { return record.tag; }
};

// Appends the entry unless it has no download, its tag is the running one, or an entry
// with its tag waits already. True when appended.
bool push_operation(std::deque<Operation>& queue, Operation entry, std::optional<std::string_view> running);

// Takes the first entry whose tag is none of `skip`; nothing when every entry is
// skipped, or when the entry to take is for a version being removed (it stays, and
// holds back the entries behind it).
std::optional<Operation> take_next_operation(std::deque<Operation>& queue, std::span<std::string const> removing,
                                             std::span<std::string const> skip);

}  // namespace varneth::launcher
