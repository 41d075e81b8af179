/*
 * Keeps the build caches within age and size limits and reports what was freed and what was kept.
 * `prune_caches` walks and measures the storage items, sorts each into Keep, Stale or Spare by the
 * revisions that installed instances still need, lets `select_cache_removals` choose, then removes
 * and measures again. It needs a `StorageLock`: `cleanup_now` opens one, while the path after a
 * build makes one from the build lock already held and marks the toolchain folders as used first.
 * Background runs are kept in a shared thread list so that they can be waited for.
 */
#include "runs/cache_cleanup/cache_cleanup.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "game/instances/store.hpp"
#include "game/instances/installed_version.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_roots.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_record.hpp"
#include "services/settings/settings.hpp"
#include "services/settings/setting_rules.hpp"
#include "services/settings/settings_file.hpp"
#include "runs/storage/item_removal.hpp"
#include "game/leases/lease_coverage.hpp"
#include "runs/storage/size_format.hpp"

namespace varneth::cache_cleanup {

namespace fs = std::filesystem;
namespace inv = storage;
using leases::NativeCacheError;
using leases::StorageResult;
using Kind = NativeCacheError::Kind;

// Adds to `out` instead of returning a result, so the findings of several homes gather in one set.
// An error that says the package is no code mod is ignored; any other sets `uncertain`.
void protect_home_packages(fs::path const& home, ProtectedRevisions& out) {
    // Archives and the folder mods being worked on both name the game revision they build
    // against; a package that can't be read might name any.
    for (auto const& package : mod_package::files::list_package_folder(home / "varneth-native-mods")) {
        auto opened = mod_package::files::open_code_mod(package);
        if (opened) {
            out.native_mods_present = true;
            out.keys.push_back(opened->package.manifest.native->varneth);
        } else if (!opened.error().not_code_mod_id) {
            out.uncertain = true;
        }
    }
}

namespace {

constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view k_pinned_tools_revision = "e59da9094f0c";
constexpr std::array<std::string_view, 5> k_targets = {"aarch64-apple-darwin", "x86_64-apple-darwin",
                                                       "x86_64-unknown-linux-gnu", "x86_64-pc-windows-gnu",
                                                       "aarch64-pc-windows-gnullvm"};

// Stops at zero, because an unsigned wrap would turn a small total into a huge one and make the
// size limit evict far too much.
std::uint64_t minus_floor(std::uint64_t total, std::uint64_t size) { return total > size ? total - size : 0; }

// The folder itself doesn't count: "native/source/x" lies under "native/source", but
// "native/source" does not.
bool lies_under(fs::path const& rel, fs::path const& folder) {
    return rel != folder && leases::lies_inside(rel, folder);
}

// Takes lower-case digits only; an upper-case name is not recognised as a revision.
bool is_hex_revision(std::string_view text, std::size_t length) {
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_target(std::string_view text) {
    return std::find(k_targets.begin(), k_targets.end(), text) != k_targets.end();
}

// The revision a cache folder's name carries, when the name fits its place.
std::optional<std::string> revision_of(fs::path const& parent, std::string const& name) {
    if (parent == "native/tools") {
        return is_hex_revision(name, 12) ? std::optional(name) : std::nullopt;
    }
    if (parent == "native/source") {
        return is_hex_revision(name, 40) ? std::optional(name) : std::nullopt;
    }
    if (parent == "native/internals-sync") {
        std::string revision = name;
        if (name.starts_with("catalog-")) {
            // The revision has no dash of its own, so the first one after "catalog-" ends it and
            // the rest, dashes included, must be a known target.
            auto rest = std::string_view(name).substr(8);
            auto dash = rest.find('-');
            if (dash == std::string_view::npos || !is_target(rest.substr(dash + 1))) {
                return std::nullopt;
            }
            revision = std::string(rest.substr(0, dash));
        }
        return is_hex_revision(revision, 40) ? std::optional(revision) : std::nullopt;
    }
    if (parent == "native/prebuilt") {
        auto dash = name.find('-');
        if (dash == std::string::npos) {
            return std::nullopt;
        }
        // A fitting name is 40 hex digits followed by, for example,
        // "-varneth-prebuilt-v5-x86_64-unknown-linux-gnu-server.developer". Both endings are
        // optional, but ".developer" is cut first and so has to come last.
        std::string_view rest = std::string_view(name).substr(dash + 1);
        if (rest.size() > 10 && rest.ends_with(".developer")) {
            rest.remove_suffix(10);
        }
        if (rest.size() > 7 && rest.ends_with("-server")) {
            rest.remove_suffix(7);
        }
        bool fits = false;
        for (auto format : {"3", "4", "5", "6"}) {
            for (auto target : k_targets) {
                fits = fits || rest == fmt::format("varneth-prebuilt-v{}-{}", format, target);
            }
        }
        auto revision = name.substr(0, dash);
        return fits && is_hex_revision(revision, 40) ? std::optional(revision) : std::nullopt;
    }
    return std::nullopt;
}

// Compares over the shorter of the two, so a 12-digit tools folder matches a 40-digit key and a
// short nightly key matches a full revision. An empty key matches every revision, which errs
// towards keeping.
bool protected_by(std::vector<std::string> const& keys, std::string const& revision) {
    return std::any_of(keys.begin(), keys.end(), [&](std::string const& key) {
        auto length = std::min(key.size(), revision.size());
        return key.compare(0, length, revision, 0, length) == 0;
    });
}

ProtectedRevisions protected_revisions() {
    ProtectedRevisions out;
    for (auto const& instance : instances::all_instances()) {
        protect_home_packages(instance.home, out);
        auto version = instances::installed_version_for_instance(instance);
        if (!version) {
            // Without a known version this instance might need any revision. `uncertain` makes
            // `classify_cache_entry` treat every recognised revision as in use.
            out.uncertain = true;
            continue;
        }
        // A native build names the exact game revision it was built from; an unreadable
        // record only falls back to the Nightly's name.
        if (auto record = native_mods::read_native_build_record(*version); record && *record) {
            out.keys.push_back((*record)->commit);
        } else if (version->size() >= 8 && version->starts_with("nightly-")) {
            // "nightly-abc1234-2" gives the key "abc1234": the text between the prefix and the
            // next dash, or to the end if there is none.
            auto rest = version->substr(8);
            out.keys.push_back(rest.substr(0, rest.find('-')));
        } else {
            out.uncertain = true;
        }
    }
    return out;
}

// Compiler items may go without a lease lookup; for others, coverage has to show that leases
// account for the path.
StorageResult<bool> removable(inv::StorageItem const& item) {
    if (item.category == inv::StorageCategory::RustCompiler) {
        return true;
    }
    return TRY(leases::lease_coverage(item.full)) == leases::LeaseCoverage::Covered;
}

// Explains why an item was not removable. A compiler item gets here only if it could not be
// classified, since `removable` accepts it otherwise.
StorageResult<NativeCacheError> unchosen_reason(inv::StorageItem const& item) {
    if (item.category == inv::StorageCategory::RustCompiler) {
        return NativeCacheError{.kind = Kind::LeaseUnknown};
    }
    auto coverage = TRY(leases::lease_coverage(item.full));
    return NativeCacheError{.kind = coverage == leases::LeaseCoverage::NativeTarget ? Kind::OutputsUnproven
                                                                                  : Kind::LeaseUnknown};
}

std::mutex s_threads_mutex;
std::vector<std::jthread> s_threads;  // guarded by s_threads_mutex

}  // namespace

// Returns positions in `candidates`: first the stale entries past their age, whatever the limit,
// then spare ones from the oldest on if the rest is still over the limit. An entry with unknown
// last use is never chosen.
std::vector<std::size_t> select_cache_removals(std::vector<CacheCandidate> const& candidates, std::uint64_t limit_gib,
                                               std::chrono::system_clock::time_point now) {
    std::uint64_t total = 0;
    for (auto const& candidate : candidates) {
        // Caps the sum at the largest value instead of wrapping, which would make full caches look
        // small.
        total = total > k_max - candidate.size ? k_max : total + candidate.size;
    }
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        auto const& candidate = candidates[i];
        // A last use later than `now`, as after a clock change, counts as recent and not as old.
        if (candidate.removable && candidate.kind == CandidateKind::Stale && candidate.last_use &&
            *candidate.last_use <= now && now - *candidate.last_use >= k_stale_age) {
            chosen.push_back(i);
            total = minus_floor(total, candidate.size);
        }
    }
    // Zero means no size limit; the stale entries chosen above still go.
    if (limit_gib == 0) {
        return chosen;
    }
    // 2^34 GiB is 2^64 bytes, one more than fits, so from there on the limit is capped; the shift
    // is exact for smaller values.
    std::uint64_t limit = limit_gib >= (1ull << 34) ? k_max : limit_gib << 30;
    if (total <= limit) {
        return chosen;
    }
    // Nine tenths of the limit, split so that the product can't overflow. For 1 GiB (1073741824)
    // it is 107374182 * 9 + 36 / 10 = 966367641.
    std::uint64_t target = (limit / 10) * 9 + ((limit % 10) * 9) / 10;
    std::vector<std::size_t> spare;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i].removable && candidates[i].kind == CandidateKind::Spare && candidates[i].last_use) {
            spare.push_back(i);
        }
    }
    std::stable_sort(spare.begin(), spare.end(),
                     [&](std::size_t a, std::size_t b) { return *candidates[a].last_use < *candidates[b].last_use; });
    // Goes down to the target and not just to the limit, which leaves room before the next
    // eviction. With a 10 GiB limit, 12 GiB in use and spares of 2 GiB, two go: 12, 10, then 8,
    // which is below 9.
    for (auto index : spare) {
        if (total <= target) {
            break;
        }
        chosen.push_back(index);
        total = minus_floor(total, candidates[index].size);
    }
    return chosen;
}

// The first matching rule wins, so their order matters. No value means that the name is not
// understood; `prune_caches` then keeps the entry as not removable.
std::optional<CandidateKind> classify_cache_entry(inv::StorageItem const& item, ProtectedRevisions const& revisions,
                                                  bool native_mods_allowed) {
    auto const& rel = item.relative;
    auto name = rel.filename().string();
    if (rel == "native/build.log") {
        return CandidateKind::Keep;
    }
    // Has to come before the general "rust" rule below, which would make this toolchain stale even
    // while native mods are allowed and present.
    if (lies_under(rel, "rust") && item.full.filename().string().starts_with("1.99.1") && native_mods_allowed &&
        revisions.native_mods_present) {
        return CandidateKind::Keep;
    }
    // These leftovers don't fit the naming pattern, so the revision check below would leave them
    // unclassified and they would stay for good.
    if (rel.parent_path() == "native/prebuilt" &&
        (name.ends_with(".partial") || name.ends_with(".lock") || name.ends_with(".download"))) {
        return CandidateKind::Stale;
    }
    for (auto const* folder : {"native/source", "native/tools", "native/internals-sync", "native/prebuilt"}) {
        if (lies_under(rel, folder)) {
            // An entry deeper than directly inside one of these folders has another parent, gets
            // no revision and so stays unclassified.
            auto revision = revision_of(rel.parent_path(), name);
            if (!revision) {
                return std::nullopt;
            }
            bool in_use = revisions.uncertain ||
                          (rel.parent_path() == "native/tools" && *revision == k_pinned_tools_revision) ||
                          protected_by(revisions.keys, *revision);
            if (!in_use) {
                return CandidateKind::Stale;
            }
            // Prebuilt games still in use may be given up when space is short; source, tools and
            // sync folders in use are kept whatever the size.
            return item.category == inv::StorageCategory::PrebuiltGames ? CandidateKind::Spare : CandidateKind::Keep;
        }
    }
    if (lies_under(rel, "rust") || item.full.filename().string().starts_with(".trash-")) {
        return CandidateKind::Stale;
    }
    return CandidateKind::Spare;
}

// `items`, `last_uses`, `measurements` and `candidates` share one index, so none may be reordered
// or filtered alone. An error that is not a reason to keep an item ends the run early; what was
// removed by then stays removed.
StorageResult<inv::StorageReport> prune_caches(inv::StorageLock const& lock, std::chrono::system_clock::time_point now) {
    auto items = TRY(inv::walk_storage_items({.lock_root = lock.root, .now = now}));
    std::vector<std::optional<std::chrono::system_clock::time_point>> last_uses;
    for (auto const& item : items) {
        last_uses.push_back(TRY(inv::last_used_time(item)));
    }
    auto settings = settings::load_settings();
    auto revisions = protected_revisions();
    std::vector<inv::Measurement> measurements;
    std::vector<CacheCandidate> candidates;
    inv::SeenFiles counted;
    for (std::size_t i = 0; i < items.size(); ++i) {
        measurements.push_back(TRY(inv::measure_storage_item(items[i])));
        std::uint64_t size = 0;
        for (auto const& entry : measurements.back()) {
            // A file reached through several hard links counts once, for the first item that has
            // it. If two items share a 100 MB file, the first gets 100 MB and the second 0, so the
            // total matches the disk.
            if (counted.insert({entry.device, entry.inode}).second) {
                size = size > k_max - entry.bytes ? k_max : size + entry.bytes;
            }
        }
        auto kind = classify_cache_entry(items[i], revisions, settings.native_mods_allowed_at.has_value());
        // The lease lookup is skipped for an unclassified entry, which can't go anyway.
        bool can_go = kind && TRY(removable(items[i]));
        candidates.push_back(CacheCandidate{
            .last_use = last_uses[i], .size = size, .removable = can_go, .kind = kind.value_or(CandidateKind::Keep)});
    }
    auto chosen = select_cache_removals(candidates, settings::cache_limit_gib(settings), now);
    inv::StorageReport report{.rows = inv::empty_rows(), .total_bytes = inv::unique_total_bytes(measurements),
                              .remaining_bytes = 0};
    for (auto& row : report.rows) {
        // Has to be read before the removals below, as the freed bytes are the difference from
        // this value.
        row.bytes = inv::category_bytes(items, measurements, row.category);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Rows are found by the category's number, so `empty_rows` has to return them in the order
        // of the enum.
        auto& row = report.rows[static_cast<std::size_t>(items[i].category)];
        if (std::find(chosen.begin(), chosen.end(), i) != chosen.end()) {
            std::optional<NativeCacheError> reason;
            // The build target folder is reported as kept even when chosen: it is never passed to
            // removal here.
            if (items[i].full == lock.path / "native/target") {
                reason = NativeCacheError{.kind = Kind::OutputsUnproven};
            } else if (auto removed = inv::remove_storage_item(items[i]); !removed) {
                if (!inv::is_kept_reason(removed.error())) {
                    return tl::unexpected(removed.error());
                }
                reason = removed.error();
            }
            // Done after failed removals as well, since part of an item may be gone, and for items
            // that overlap it, so that the report shows what is left.
            TRY(inv::remeasure_overlapping(items, measurements, i));
            if (reason) {
                row.kept.push_back({.reason = leases::native_cache_error_text(*reason),
                                    .bytes = inv::measurement_bytes(measurements[i]),
                                    .path = items[i].full});
            }
            continue;
        }
        auto bytes = inv::measurement_bytes(measurements[i]);
        if (bytes == 0) {
            continue;
        }
        std::string reason = candidates[i].removable ? std::string(i18n::tr("Protected, recently used, or last use unknown."))
                                                     : leases::native_cache_error_text(TRY(unchosen_reason(items[i])));
        row.kept.push_back({.reason = std::move(reason), .bytes = bytes, .path = items[i].full});
    }
    for (auto& row : report.rows) {
        auto after = inv::category_bytes(items, measurements, row.category);
        row.remaining_bytes = after;
        // A row that grew in the meantime reports 0 freed instead of wrapping.
        row.freed_bytes = row.bytes > after ? row.bytes - after : 0;
    }
    report.remaining_bytes = inv::unique_total_bytes(measurements);
    return report;
}

namespace {

bool is_toolchain_folder(fs::path const& rel) {
    return rel == "cargo" || rel == "tmp" ||
           (lies_under(rel, "rust") && rel.filename().string().starts_with("1.99.1"));
}

// Opens one component at a time without following links, so a link anywhere in `rel` makes it fail
// instead of placing the mark elsewhere.
StorageResult<void> mark_used(int root, fs::path const& rel) {
    auto io = [](int error_number) { return NativeCacheError::io(base::system_error_text(error_number)); };
    // Works on a duplicate, because `current` closes what it holds and the caller's root must stay
    // open. The 3 keeps it clear of the standard streams.
    base::UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 3));
    if (!current) {
        return tl::unexpected(io(errno));
    }
    for (auto const& component : rel) {
        base::UniqueFd next(::openat(current.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return tl::unexpected(io(errno));
        }
        current = std::move(next);
    }
    base::UniqueFd mark(
        ::openat(current.get(), ".last-used", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    // Sets the times to now explicitly, whether the mark was just created or was there before.
    if (!mark || ::futimens(mark.get(), nullptr) != 0) {
        return tl::unexpected(io(errno));
    }
    return {};
}

}  // namespace

StorageResult<inv::StorageReport> mark_toolchain_used_and_prune(native_mods::NativeBuildLock const& build_lock) {
    auto canonical = TRY(leases::real_path(data_location::build_home()));
    // An `O_PATH` handle can't read the folder but is enough as the starting point for `openat`.
    base::UniqueFd handle(::open(canonical.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!handle) {
        return tl::unexpected(NativeCacheError::io(base::system_error_text(errno)));
    }
    // Holds its own duplicate of the build lock, so the caller's lock is still its own to release.
    inv::StorageLock lock{.path = canonical,
                          .build_lock = TRY(native_mods::duplicate_build_lock(build_lock)),
                          .root = {.path = canonical,
                                   .handle = std::make_shared<base::UniqueFd const>(std::move(handle))}};
    auto now = std::chrono::system_clock::now();
    for (auto const& item : TRY(inv::walk_storage_items({.lock_root = lock.root, .now = now}))) {
        struct stat info;
        // Skips items without a root handle, outside the home, or not real folders; `lstat`
        // doesn't follow a link, so a linked folder is passed over too.
        if (!item.root_handle || !leases::lies_inside(item.full, canonical) || ::lstat(item.full.c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode)) {
            continue;
        }
        auto rel = item.full.lexically_relative(canonical);
        if (is_toolchain_folder(rel)) {
            TRY(mark_used(lock.root.handle->get(), rel));
        }
    }
    // Runs after the marks are written, so the toolchain of this build is already marked when last
    // uses are read.
    return prune_caches(lock, now);
}

// Reports problems to the build log and returns nothing, so a failed clean-up can't turn a
// finished build into a failed one.
void prune_native_targets_after_build(native_mods::NativeBuildLock const& build_lock) {
    auto report = mark_toolchain_used_and_prune(build_lock);
    if (!report) {
        native_mods::log_build_warning(leases::native_cache_error_text(report.error()));
        return;
    }
    if (auto summary = cleanup_summary_text(*report)) {
        (void)native_mods::append_native_build_log(*summary);
    }
    for (auto const& row : report->rows) {
        for (auto const& kept : row.kept) {
            native_mods::log_build_warning(fmt::format("{} ({} bytes)", kept.path.string(), kept.bytes));
        }
    }
}

std::optional<std::string> cleanup_summary_text(inv::StorageReport const& report) {
    // Also guards the subtraction below, which would wrap if the caches had grown.
    if (report.remaining_bytes >= report.total_bytes) {
        return std::nullopt;
    }
    return i18n::tr_with("Freed {size} of old caches",
                         {{"size", inv::format_decimal_size(report.total_bytes - report.remaining_bytes)}});
}

void cleanup_now() {
    auto report = [&]() -> StorageResult<inv::StorageReport> {
        auto lock = TRY(inv::open_storage_lock());
        return prune_caches(lock, std::chrono::system_clock::now());
    }();
    if (!report) {
        std::fprintf(stderr, "%s\n", leases::native_cache_error_text(report.error()).c_str());
    }
}

void cleanup_after_delay(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate stays false, so a stray wake-up doesn't end the wait; the 60 seconds or a stop
    // request do.
    if (wake.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; })) {
        return;
    }
    // `wait_for` returns the predicate's value, false both on timeout and on stop, so the token
    // has to be asked which it was.
    if (stop.stop_requested()) {
        return;
    }
    cleanup_now();
}

void start_cleanup_thread() {
    std::lock_guard lock(s_threads_mutex);
    // Starting a thread throws when the system has none to give; the process then ends with status
    // 1.
    try {
        s_threads.emplace_back(cleanup_now);
    } catch (std::system_error const&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::exit(1);
    }
}

void wait_for_cleanup_threads() {
    std::vector<std::jthread> threads;
    {
        std::lock_guard lock(s_threads_mutex);
        // Takes the threads out under the mutex but joins them after releasing it, so
        // `start_cleanup_thread` isn't blocked meanwhile. A thread started after the swap is not
        // waited for.
        threads.swap(s_threads);
    }
    // Destroying a `jthread` requests a stop and joins; `cleanup_now` takes no stop token, so a
    // running clean-up is waited for to its end.
    threads.clear();
}

}  // namespace varneth::cache_cleanup
