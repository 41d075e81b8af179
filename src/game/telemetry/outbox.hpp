// The outbox: reports wait here, one file each, until an upload sends them. Recording
// applies the kind's gate, the acceptance check, a daily limit per kind (`kept.json`)
// and the outbox's own limits of 200 files and 2 MiB, pruning the oldest files first.
// Reading deletes files that no longer read as reports, and `waiting_items` also those
// of kinds the user no longer allows.
// Guarantees: recording, reading and uploading hold an advisory lock on
// `telemetry/outbox.lock`, so the window's upload and a `data send` never post one
// batch twice or lose the daily counts.
// Thread rule: any thread; each call reads the files afresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/file_lock.hpp"
#include "base/result.hpp"
#include "game/telemetry/item.hpp"

namespace varneth::telemetry {

using WaitingItem = std::pair<std::filesystem::path, Item>;

inline constexpr std::size_t k_outbox_files = 200;
inline constexpr std::uint64_t k_outbox_bytes = 2'097'152;

std::filesystem::path outbox_dir(std::filesystem::path const& data_folder);
std::filesystem::path kept_path(std::filesystem::path const& data_folder);

// Waits for the outbox's lock; held until the returned lock goes.
Result<base::FileLock> lock_outbox(std::filesystem::path const& data_folder);

// The daily limit of a kind: 12 perf, 5 crash, 5 bug, 10 benchmark.
std::uint32_t daily_limit(ReportKind kind);

// True when recorded, false when the gate is closed or the day's limit is reached;
// the check's message or an I/O error otherwise.
Result<bool> record_report(std::filesystem::path const& data_folder, Item const& item,
                           std::uint64_t now = seconds_now());

std::vector<WaitingItem> read_outbox(std::filesystem::path const& data_folder);
std::vector<WaitingItem> waiting_items(std::filesystem::path const& data_folder);
Result<void> clear_outbox(std::filesystem::path const& data_folder);
// The waiting batch as indented JSON ("" when it cannot be written).
std::string preview_document(std::filesystem::path const& data_folder);
// The `Batch` document: schema 1, the install ID, the items in order.
std::string batch_document(std::string const& install_id, std::vector<Item const*> const& items, bool indented);

std::vector<std::pair<std::filesystem::path, std::uint64_t>> list_outbox_files(std::filesystem::path const& outbox);

namespace detail {
// The same readings for a caller that already holds the lock.
std::vector<WaitingItem> read_outbox_locked(std::filesystem::path const& data_folder);
std::vector<WaitingItem> waiting_items_locked(std::filesystem::path const& data_folder);
}  // namespace detail

}  // namespace varneth::telemetry
