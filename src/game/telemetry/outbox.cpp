/*
 * Keeps reports on disk as one JSON file each, with a tally that caps how many of each kind are
 * recorded per day. record_report puts a report through the consent gate, the content check and
 * the day's limit, prunes old files to make room, and writes the report before counting it. The
 * readers delete files they cannot parse, and waiting_items also those whose kind is no longer
 * allowed. lock_outbox serializes this work between processes; the detail functions expect the
 * caller to hold that lock already. Nothing is cached in memory, so the files are the only shared
 * state.
 */
#include "game/telemetry/outbox.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"

namespace varneth::telemetry {

namespace fs = std::filesystem;

namespace {

// The tally of one day. counts is indexed by the number of the ReportKind, so crash reports are at
// index 1.
struct Kept {
    std::uint32_t day = 0;
    std::array<std::uint32_t, 4> counts{};
};

Kept read_kept(fs::path const& data_folder) {
    auto text = base::read_whole_file(kept_path(data_folder), 1 << 16);
    if (!text) return {};
    // The lambda gives TRY a function of its own to return from; an error ends the parsing only
    // and becomes an empty tally below.
    auto parsed = [&]() -> Result<Kept> {
        auto json = TRY(base::parse_json(*text, {.duplicate_keys = base::DuplicateKeys::Refuse}));
        auto record = TRY(base::RecordReader::open(json, {"day", "counts"}));
        Kept kept;
        kept.day = TRY(record.optional<std::uint32_t>("day")).value_or(0);
        if (auto const* counts = record.raw("counts")) {
            if (!counts->is_array() || counts->size() != 4) return fail("counts: four numbers");
            for (std::size_t i = 0; i < 4; ++i) kept.counts[i] = TRY(base::read_value<std::uint32_t>((*counts)[i]));
        }
        return kept;
    }();
    return parsed ? *parsed : Kept{};
}

// The error_code overload does not throw on a file system error. A file that stays behind is met
// again at the next reading.
void remove_quietly(fs::path const& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

fs::path outbox_dir(fs::path const& data_folder) { return data_folder / "telemetry" / "outbox"; }
fs::path kept_path(fs::path const& data_folder) { return data_folder / "telemetry" / "kept.json"; }

// The folder is made first because the lock file lives in it. That file sits beside the outbox
// folder, not inside it, so clear_outbox can remove the whole outbox while the lock is held.
Result<base::FileLock> lock_outbox(fs::path const& data_folder) {
    TRY(base::create_folders(data_folder / "telemetry"));
    auto lock = TRY(base::FileLock::open(data_folder / "telemetry" / "outbox.lock"));
    auto locked = lock.lock(base::LockMode::Exclusive);
    if (!locked) return fail("{}: {}", lock.path().string(), locked.error().text);
    return lock;
}

std::uint32_t daily_limit(ReportKind kind) {
    // Indexed by the number of the kind: a new ReportKind needs an entry here, and the size of
    // four in Kept and read_kept has to follow.
    static constexpr std::array<std::uint32_t, 4> k_limits = {12, 5, 5, 10};
    return k_limits[static_cast<std::size_t>(kind)];
}

// Sorted by file name, which starts with the zero-padded day, so the oldest day comes first;
// within one day the order is by kind and then random. Files without the .json extension are
// neither counted nor pruned. A missing folder gives an empty list.
std::vector<std::pair<fs::path, std::uint64_t>> list_outbox_files(fs::path const& outbox) {
    std::vector<std::pair<fs::path, std::uint64_t>> files;
    std::error_code error;
    fs::directory_iterator it(outbox, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        if (it->path().extension() != ".json") continue;
        std::error_code size_error;
        auto size = it->file_size(size_error);
        files.emplace_back(it->path(), size_error ? 0 : size);
    }
    std::sort(files.begin(), files.end(),
              [](auto const& a, auto const& b) { return a.first.filename().string() < b.first.filename().string(); });
    return files;
}

// The gate and the check come before the lock, so a refused report creates no folder. The daily
// limit comes before the pruning, so a report over the limit costs no older one its place.
Result<bool> record_report(fs::path const& data_folder, Item const& item, std::uint64_t now) {
    if (!read_consent(data_folder).gate_open(item.kind)) return false;
    if (auto refusal = check_item(item)) return fail("{}", *refusal);
    auto lock = TRY(lock_outbox(data_folder));
    auto today = day_of(now);
    auto kept = read_kept(data_folder);
    // Any other day, earlier or later, restarts the counts of all kinds.
    if (kept.day != today) kept = Kept{today, {}};
    auto index = static_cast<std::size_t>(item.kind);
    if (kept.counts[index] >= daily_limit(item.kind)) return false;

    auto text = item_compact(item);
    auto outbox = outbox_dir(data_folder);
    TRY(base::create_folders(outbox));
    auto files = list_outbox_files(outbox);
    std::size_t count = files.size();
    std::uint64_t total = 0;
    for (auto const& [path, size] : files) total += size;
    for (auto const& [path, size] : files) {
        // Stops once one more file fits: at most 199 files left, and the remaining bytes plus the
        // new text within 2,097,152. With 201 small files two are removed, and the new one makes
        // 200.
        if (count <= k_outbox_files - 1 && total + text.size() <= k_outbox_bytes) break;
        std::error_code error;
        fs::remove(path, error);
        if (error) return fail("{}: {}", path.string(), error.message());
        --count;
        total -= size;
    }
    // Six digits keep name order equal to day order: day 20436 gives "020436-". The random part
    // keeps reports of the same day and kind apart.
    auto name = fmt::format("{:06}-{}-{}.json", item.day, kind_name(item.kind), TRY(random_hex(6)));
    TRY(replace_file(outbox / name, text));
    // Counted only after the report is written, so a failed write uses up none of the day's limit.
    ++kept.counts[index];
    nlohmann::ordered_json json{{"day", kept.day}, {"counts", kept.counts}};
    TRY(replace_file(kept_path(data_folder), json.dump()));
    return true;
}

std::vector<WaitingItem> detail::read_outbox_locked(fs::path const& data_folder) {
    std::vector<WaitingItem> items;
    for (auto const& [path, size] : list_outbox_files(outbox_dir(data_folder))) {
        auto text = base::read_whole_file(path, 1 << 20);
        // A read error is turned into the same Result as a parse error, so one branch below
        // removes the file in both cases.
        auto item = text ? read_item(*text) : Result<Item>(fail("{}", text.error()));
        if (!item) {
            remove_quietly(path);
            continue;
        }
        items.emplace_back(path, std::move(*item));
    }
    return items;
}

// A report whose kind was switched off after recording is deleted, not just skipped, so allowing
// the kind again does not bring it back.
std::vector<WaitingItem> detail::waiting_items_locked(fs::path const& data_folder) {
    auto consent = read_consent(data_folder);
    std::vector<WaitingItem> kept;
    for (auto& waiting : read_outbox_locked(data_folder)) {
        if (consent.gate_open(waiting.second.kind)) {
            kept.push_back(std::move(waiting));
        } else {
            remove_quietly(waiting.first);
        }
    }
    return kept;
}

// Without the lock (a folder that cannot hold one) the outbox is still read: reading
// only ever deletes what can never be sent.
std::vector<WaitingItem> read_outbox(fs::path const& data_folder) {
    // An outbox never made holds nothing; reading it leaves no lock file behind.
    if (!fs::exists(outbox_dir(data_folder))) return {};
    // Not used again, but the variable keeps the lock held until the return.
    auto lock = lock_outbox(data_folder);
    return detail::read_outbox_locked(data_folder);
}

std::vector<WaitingItem> waiting_items(fs::path const& data_folder) {
    if (!fs::exists(outbox_dir(data_folder))) return {};
    auto lock = lock_outbox(data_folder);
    return detail::waiting_items_locked(data_folder);
}

// Removes the folder with everything in it, other files included. kept.json lies outside, so
// clearing does not reset the daily counts.
Result<void> clear_outbox(fs::path const& data_folder) {
    if (!fs::exists(outbox_dir(data_folder))) return {};
    auto lock = lock_outbox(data_folder);
    std::error_code error;
    fs::remove_all(outbox_dir(data_folder), error);
    if (error) return fail("{}", error.message());
    return {};
}

std::string batch_document(std::string const& install_id, std::vector<Item const*> const& items, bool indented) {
    nlohmann::ordered_json json;
    json["schema"] = 1;
    json["install_id"] = install_id;
    // Set explicitly so that a batch without items shows an empty array rather than null.
    json["items"] = nlohmann::ordered_json::array();
    for (auto const* item : items) json["items"].push_back(item_value(*item));
    if (indented) {
        auto text = base::try_to_pretty_json(json);
        return text ? *text : std::string();
    }
    // The replace handler puts a replacement character where a string is not valid UTF-8; the
    // default handler would throw.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string preview_document(fs::path const& data_folder) {
    auto consent = read_consent(data_folder);
    auto waiting = waiting_items(data_folder);
    std::vector<Item const*> items;
    // The pointers refer to elements of waiting, which has to outlive the call below.
    for (auto const& [path, item] : waiting) items.push_back(&item);
    return batch_document(consent.install_id, items, true);
}

}  // namespace varneth::telemetry
