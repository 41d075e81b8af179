#include "game/instances/store.hpp"

#include <dirent.h>
#include <errno.h>
#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "services/data_location/paths.hpp"
#include "base/files.hpp"
#include "base/staging.hpp"
#include "game/instances/installed_pack.hpp"
#include "port_pack/port_records.hpp"
#include "base/json_record.hpp"
#include "base/random.hpp"
#include "base/unicode.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::instances {

namespace {

constexpr std::string_view k_store_file = "instances.json";

// The names of a folder's entries that are folders (links followed) and that `take`
// (shown each of them) keeps, bytewise sorted. Nothing when the folder is missing. The
// listing's own entry types answer for most entries; only a link, or an entry of a
// file system that gives no type, is looked at.
template <class Take>
Result<std::optional<std::vector<std::string>>> folder_names_in(fs::path const& folder, Take const& take) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        if (errno == ENOENT) {
            return std::optional<std::vector<std::string>>();
        }
        return fail(base::path_error(folder, errno));
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        dirent const* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return fail(base::path_error(folder, errno));
            }
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !base::is_valid_utf8(name)) {
            continue;
        }
        if (entry->d_type == DT_DIR) {
            if (take(name)) names.emplace_back(name);
            continue;
        }
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            continue;
        }
        struct stat info;
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) != 0) {
            // Vanished while listed, or a link that leads nowhere: not an instance.
            if (errno == ENOENT) {
                continue;
            }
            return fail(base::path_error(folder, errno));
        }
        if (S_ISDIR(info.st_mode) && take(name)) {
            names.emplace_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return std::optional(std::move(names));
}

bool is_installed_packs_folder(fs::path const& folder) {
    return folder.filename() == "varneth-packs";
}

Result<std::vector<PackFolder>> packs_under(fs::path const& folder) {
    auto names = TRY(folder_names_in(folder, [](std::string_view) { return true; }));
    std::vector<PackFolder> packs;
    if (!names) {
        return packs;
    }
    for (auto const& name : *names) {
        // Only a folder whose record reads is a port or an installed pack, and only
        // once it is whole: one still being imported has a staging name.
        if (base::is_staging_name(name)) continue;
        if (auto pack = read_pack_folder(folder / name)) {
            packs.push_back(std::move(*pack));
        }
    }
    return packs;
}

std::string lowered(std::string const& text) {
    return base::unicode::lower(text, base::unicode::LowerRules::UserLocale);
}

// The main entry, the folder entries, the ports and the packs, in that order.
std::vector<Instance> gather_instance_list(fs::path const& game_root, std::vector<std::string> const& folder_names,
                                           Store const* store, std::vector<PackFolder> const& ports,
                                           std::vector<PackFolder> const& packs) {
    std::vector<Instance> list;
    list.reserve(1 + folder_names.size() + ports.size() + packs.size());
    list.push_back(instance_summary(store, k_main_id, "Varneth", InstanceKind::Main, game_root, game_root));
    fs::path const folders = game_root / "instances";
    for (auto const& name : folder_names) {
        auto folder = folders / name;
        auto home = folder;
        list.push_back(instance_summary(store, name, name, InstanceKind::Folder, std::move(folder), std::move(home)));
    }
    for (auto const& port : ports) {
        list.push_back(port_instance(store, port));
    }
    for (auto const& pack : packs) {
        list.push_back(pack_instance(store, pack));
    }
    return list;
}

// All but the first entry, the main one, sorted as the list shows them.
std::vector<Instance> sorted_instance_list(std::vector<Instance> list) {
    if (list.size() < 3) {
        return list;
    }
    // The order is found on small keys and the entries moved once, into their places.
    struct Key {
        std::optional<std::string> const* group;
        std::string name;
        std::size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(list.size() - 1);
    for (std::size_t at = 1; at < list.size(); ++at) {
        keys.push_back({&list[at].group, lowered(list[at].name), at});
    }
    std::stable_sort(keys.begin(), keys.end(), [](Key const& left, Key const& right) {
        auto const& a = *left.group;
        auto const& b = *right.group;
        if (a.has_value() != b.has_value()) {
            return !a.has_value();
        }
        if (a && *a != *b) {
            return *a < *b;
        }
        return left.name < right.name;
    });
    // Into their places within the same list, cycle by cycle, rather than into a second
    // list of thousands: place p takes the entry from keys[p - 1].at.
    std::vector<bool> placed(list.size(), false);
    for (std::size_t start = 1; start < list.size(); ++start) {
        if (placed[start] || keys[start - 1].at == start) {
            continue;
        }
        Instance held = std::move(list[start]);
        std::size_t place = start;
        while (keys[place - 1].at != start) {
            list[place] = std::move(list[keys[place - 1].at]);
            placed[place] = true;
            place = keys[place - 1].at;
        }
        list[place] = std::move(held);
        placed[place] = true;
    }
    return list;
}

}  // namespace

namespace detail {

base::TemporaryName store_temporary(std::string_view name) {
    bool ours = name.size() == 10 && name.starts_with(".tmp") &&
                std::all_of(name.begin() + 4, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    return {.ours = ours};
}

std::string fresh_temp_name(fs::path const& folder) {
    constexpr std::string_view k_letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    while (true) {
        std::string name = ".tmp";
        auto bytes = base::random_bytes(6);
        for (std::size_t i = 0; i < 6; ++i) {
            auto value = bytes ? static_cast<unsigned char>((*bytes)[i]) : static_cast<unsigned char>(std::rand());
            name.push_back(k_letters[value % k_letters.size()]);
        }
        struct stat info;
        if (::lstat((folder / name).c_str(), &info) != 0) {
            return name;
        }
    }
}

}  // namespace detail

Result<Store> load_instances(fs::path const& folder) {
    auto path = folder / k_store_file;
    auto text = TRY(base::read_file_if_exists(path, base::k_record_file_limit));
    if (!text) {
        return Store{};
    }
    auto rest = std::string_view(*text);
    auto start = rest.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || rest[start] != '{') {
        return fail("{}: expected a JSON object", path.string());
    }
    auto store = read_store(*text);
    if (!store) {
        return fail("{}: {}", path.string(), store.error());
    }
    return std::move(*store);
}

namespace {

// The store's new text written whole from its parts.
Result<void> write_store_text(fs::path const& folder, std::span<std::string_view const> bytes) {
    // Writes of this file hold `instances.lock`; temporaries that a crashed write left
    // go once they are a minute old.
    base::remove_stale_temporaries(folder, detail::store_temporary);
    auto temp_name = detail::fresh_temp_name(folder);
    // The store's own messages name `instances.json`, whichever of its two paths the
    // failure met.
    auto written = base::write_file_atomic(
        folder / k_store_file, bytes, {.temp_name = temp_name, .mode = 0600, .failure_text = FailureText::ReasonOnly});
    if (!written) {
        return fail("{}: {}", k_store_file, written.error());
    }
    return {};
}

}  // namespace

Result<void> write_instances_file(fs::path const& folder, Store const& store) {
    TRY(base::create_folders(folder));
    auto bytes = write_store(store);
    if (!bytes) {
        return fail("{}: {}", k_store_file, bytes.error());
    }
    std::string_view const whole = *bytes;
    return write_store_text(folder, {&whole, 1});
}

Result<std::unique_ptr<StoreText>> load_store_text(fs::path const& folder,
                                                   std::function<void(StoreText::Entry const&)> const& each) {
    auto path = folder / k_store_file;
    auto text = TRY(base::read_file_if_exists(path, base::k_record_file_limit));
    if (!text) {
        return nullptr;
    }
    return StoreText::read(std::move(*text), each);
}

Result<void> write_instances_record(fs::path const& folder, StoreText const& store, std::string_view id,
                                    Meta const& record) {
    TRY(base::create_folders(folder));
    auto parts = store.with_record(id, record);
    if (!parts) {
        return fail("{}: {}", k_store_file, parts.error());
    }
    std::array<std::string_view, 3> const bytes = {parts->before, parts->entry, parts->after};
    return write_store_text(folder, bytes);
}

Result<void> restore_instances_text(fs::path const& folder, StoreText const& store) {
    std::string_view const bytes = store.text();
    return write_store_text(folder, {&bytes, 1});
}

Result<InstancesLock> lock_instances(fs::path const& folder, base::LockMode mode) {
    TRY(base::create_folders(folder));
    auto path = folder / "instances.lock";
    auto lock = base::FileLock::open(path, FailureText::ReasonOnly);
    if (!lock) {
        return fail("Could not lock {}: {}", path.string(), lock.error());
    }
    if (auto locked = lock->lock(mode); !locked) {
        return fail("Could not lock {}: {}", path.string(), locked.error().text);
    }
    return InstancesLock(std::move(*lock));
}

Result<std::optional<std::vector<std::string>>> list_instance_dirs(fs::path const& game_root) {
    // A folder still being made (or left by a make that was cut off) is no instance.
    bool stale = false;
    auto names = TRY(folder_names_in(game_root / "instances", [&](std::string_view name) {
        if (!base::is_staging_name(name)) return true;
        stale = stale || base::is_stale_staging_name(name);
        return false;
    }));
    // A staged folder names the process that makes it: one whose process is gone can
    // never be finished, so it goes now rather than waiting hidden for the next make.
    // No lock is needed, since its maker is gone, and a live make keeps its own.
    if (stale) {
        base::remove_stale_staging(game_root / "instances");
    }
    return names;
}

std::uint64_t folder_name_hash(std::string_view name) {
    // FNV-1a.
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

Result<FolderCensus> instance_dirs_named(fs::path const& game_root, std::string_view name) {
    FolderCensus census;
    bool stale = false;
    auto names = TRY(folder_names_in(game_root / "instances", [&](std::string_view entry) {
        if (base::is_staging_name(entry)) {
            stale = stale || base::is_stale_staging_name(entry);
            return false;
        }
        if (entry != k_main_id) {
            census.name_sum += folder_name_hash(entry);
        }
        return base::equal_ignoring_ascii_case(entry, name);
    }));
    if (stale) {
        base::remove_stale_staging(game_root / "instances");
    }
    census.named = names.value_or(std::vector<std::string>());
    return census;
}

namespace {

// Whether an entry of instances.json stays: the main instance, a port or pack key
// (holding ":"), or a key that `is_folder` finds among the instance folders on disk.
template <class IsFolder>
bool keeps_entry(std::string_view key, IsFolder const& is_folder) {
    return key == k_main_id || key.find(':') != std::string_view::npos || is_folder(key);
}

}  // namespace

bool prune_stale_records(Store& store, std::vector<std::string> const& folder_names) {
    // One sorted index of the names (the folder listing gives them sorted already),
    // walked once beside the records, which come in the same order: a store of
    // thousands is pruned in one pass rather than a search of every name per record.
    std::vector<std::string_view> index(folder_names.begin(), folder_names.end());
    if (!std::is_sorted(index.begin(), index.end())) {
        std::sort(index.begin(), index.end());
    }
    auto next = index.begin();
    auto is_folder = [&](std::string_view name) {
        while (next != index.end() && *next < name) ++next;
        return next != index.end() && *next == name;
    };
    bool removed = false;
    for (auto it = store.instances.begin(); it != store.instances.end();) {
        if (keeps_entry(it->first, is_folder)) {
            ++it;
        } else {
            it = store.instances.erase(it);
            removed = true;
        }
    }
    return removed;
}

fs::path ports_dir() {
    return data_location::varneth_home() / "ports";
}

Result<std::vector<PackFolder>> list_ports(fs::path const& game_root) {
    return packs_under(game_root / "ports");
}

Result<std::vector<PackFolder>> list_installed_packs(fs::path const& game_root) {
    return packs_under(game_root / "varneth-packs");
}

Result<PackFolder> read_pack_folder(fs::path const& folder) {
    auto name = folder.filename().string();
    std::string display_name;
    if (is_installed_packs_folder(folder.parent_path())) {
        display_name = TRY(load_installed_pack(folder)).name;
    } else {
        display_name = TRY(port_pack::load_pack(folder / "pack.json")).name;
    }
    return PackFolder{name, display_name.empty() ? name : display_name, folder};
}

std::vector<Instance> assemble_instance_list(fs::path const& game_root, std::vector<std::string> const& folder_names,
                                             Store const* store, std::vector<PackFolder> const& ports,
                                             std::vector<PackFolder> const& packs) {
    return sorted_instance_list(gather_instance_list(game_root, folder_names, store, ports, packs));
}

std::vector<Instance> build_instance_list(fs::path const& game_root, std::vector<std::string> const& folder_names,
                                          Store const* store) {
    auto ports = list_ports(game_root);
    auto packs = list_installed_packs(game_root);
    return assemble_instance_list(game_root, folder_names, store, ports ? *ports : std::vector<PackFolder>(),
                                  packs ? *packs : std::vector<PackFolder>());
}

bool instance_list_shows_name(fs::path const& game_root, std::vector<std::string> const& folder_names,
                              Store const& store, std::string_view name) {
    // The name an entry shows, as `instance_summary` gives it: its record's, else its own.
    auto const none = store.instances.end();
    auto shown_by = [&](decltype(none) record, std::string_view own_name) {
        std::string_view shown = record != none && record->second.name ? *record->second.name : own_name;
        return base::equal_ignoring_ascii_case(shown, name);
    };
    auto shows = [&](std::string const& id, std::string_view own_name) {
        return shown_by(store.instances.find(id), own_name);
    };
    if (shows(std::string(k_main_id), "Varneth")) {
        return true;
    }
    // The folder listing gives its names in the order of the store's ids: both are
    // walked once, side by side.
    if (std::is_sorted(folder_names.begin(), folder_names.end())) {
        auto record = store.instances.begin();
        for (auto const& folder : folder_names) {
            while (record != none && record->first < folder) ++record;
            if (shown_by(record != none && record->first == folder ? record : none, folder)) {
                return true;
            }
        }
    } else {
        for (auto const& folder : folder_names) {
            if (shows(folder, folder)) {
                return true;
            }
        }
    }
    // Unreadable ports or packs are none, as in the list.
    auto any_shows = [&](std::string_view prefix, Result<std::vector<PackFolder>> const& packs) {
        return packs && std::any_of(packs->begin(), packs->end(), [&](PackFolder const& pack) {
                   return shows(std::string(prefix) + pack.name, pack.display_name);
               });
    };
    return any_shows("port:", list_ports(game_root)) || any_shows("pack:", list_installed_packs(game_root));
}

namespace {

// Whether `name` can be a folder's that the list shows: as `list_instance_dirs` lists
// them, a plain name, not a staging one, a folder or a link to one.
bool instance_folder_stands(fs::path const& game_root, std::string_view name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos || base::is_staging_name(name)) {
        return false;
    }
    struct stat info;
    return ::stat((game_root / "instances" / name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

RecordsNameCheck::RecordsNameCheck(std::string_view name) : m_name(name) {}

void RecordsNameCheck::see(StoreText::Entry const& entry) {
    if (entry.id == k_main_id || entry.id.find(':') != std::string_view::npos) {
        return;
    }
    m_name_sum += folder_name_hash(entry.id);
    if (base::equal_ignoring_ascii_case(entry.name ? *entry.name : entry.id, m_name)) {
        m_records.emplace_back(entry.id);
    }
}

bool RecordsNameCheck::shown(fs::path const& game_root, StoreText const& store) const {
    auto shown_by = [&](std::optional<StoreText::Entry> const& record, std::string_view own_name) {
        return base::equal_ignoring_ascii_case(record && record->name ? *record->name : own_name, m_name);
    };
    if (shown_by(store.find(k_main_id), "Varneth")) {
        return true;
    }
    // A folder's record shows its name only while its folder stands.
    if (std::any_of(m_records.begin(), m_records.end(),
                    [&](std::string const& id) { return instance_folder_stands(game_root, id); })) {
        return true;
    }
    // Unreadable ports or packs are none, as in the list.
    auto any_shows = [&](std::string_view prefix, Result<std::vector<PackFolder>> const& packs) {
        return packs && std::any_of(packs->begin(), packs->end(), [&](PackFolder const& pack) {
                   return shown_by(store.find(std::string(prefix) + pack.name), pack.display_name);
               });
    };
    return any_shows("port:", list_ports(game_root)) || any_shows("pack:", list_installed_packs(game_root));
}

bool folders_show_name(std::vector<std::string> const& named_folders, StoreText const& store) {
    return std::any_of(named_folders.begin(), named_folders.end(), [&](std::string const& folder) {
        auto record = store.find(folder);
        return !record || !record->name;
    });
}

Result<std::vector<Instance>> build_instance_list_strict(fs::path const& game_root, Store const& store) {
    auto names = TRY(list_instance_dirs(game_root));
    auto ports = TRY(list_ports(game_root));
    auto packs = TRY(list_installed_packs(game_root));
    return assemble_instance_list(game_root, names.value_or(std::vector<std::string>()), &store, ports, packs);
}

namespace {

// A store that stands but does not read is left as it is: the list is shown without
// its records, every change of an instance refuses with the same reason, and each run
// says why once, until the user mends or removes the file.
void tell_unread_store(std::string const& why) {
    static std::atomic<bool> s_told{false};
    if (!s_told.exchange(true)) {
        fmt::print(stderr, "warning: {}; the instances are listed without their settings.\n",
                   i18n::tr_with("Could not read instance settings: {error}", {{"error", why}}));
    }
}

}  // namespace

std::vector<Instance> all_instances_for_roots(data_location::Roots const& roots) {
    auto listed = list_instance_dirs(roots.game);
    std::optional<std::vector<std::string>> names;
    if (listed && *listed) {
        names = std::move(**listed);
    }
    auto loaded = load_instances(roots.launcher);
    std::optional<Store> store;
    if (loaded) {
        store = std::move(*loaded);
    } else {
        tell_unread_store(loaded.error());
    }
    // A listing writes nothing: a record whose folder is gone is left out of what is
    // shown, and the next change of the store (made under its lock) drops it from the file.
    if (names && store) {
        prune_stale_records(*store, *names);
    }
    return build_instance_list(roots.game, names.value_or(std::vector<std::string>()), store ? &*store : nullptr);
}

std::vector<Instance> all_instances() {
    return all_instances_for_roots(data_location::current_roots());
}

Result<Store> load_instances_or_message() {
    auto store = load_instances(data_location::launcher_home());
    if (!store) {
        return fail(i18n::tr_with("Could not read instance settings: {error}", {{"error", store.error()}}));
    }
    return store;
}

Result<std::vector<Instance>> all_instances_strict() {
    auto store = TRY(load_instances_or_message());
    auto names = TRY(list_instance_dirs(data_location::varneth_home()));
    return build_instance_list(data_location::varneth_home(), names.value_or(std::vector<std::string>()), &store);
}

}  // namespace varneth::instances
