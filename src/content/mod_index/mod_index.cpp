/*
 * Fetches the mod registry's index, keeps it in memory and on disk, and answers questions about
 * the projects in it. A load tries the in-memory copy first, then the address (a web address or a
 * local file path), then the copy stored in the data folder by an earlier good load. The free
 * functions share one process-wide cache: load_mod_index fills it, while cached_mod_index and the
 * id lookups built on it only read what is already there and cause no fetch. Until a load has
 * succeeded, those lookups have no index to consult. The chosen versions are a separate JSON file,
 * read afresh on each call.
 */
#include "content/mod_index/mod_index.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "services/data_location/paths.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/json_request.hpp"
#include "services/http/proxy_choice.hpp"
#include "services/i18n/i18n.hpp"
#include "mod_package/index/index_load.hpp"

namespace varneth::mod_index {

namespace {

namespace fs = std::filesystem;

// Counted from the end of a successful load, including one that fell back to the stored copy, so
// after such a fallback the address isn't tried again until this time has passed.
constexpr auto k_fresh_for = std::chrono::seconds(600);
// Above any real index (14 MB for 10,000 projects). A longer answer is cut there and
// then fails to load like any broken document, so the stored copy stands in.
constexpr std::size_t k_body_limit = 16u << 20;

Result<std::string> fetch(std::string const& address) {
    http::Request request;
    request.url = address;
    request.agent.connect_timeout = std::chrono::seconds(30);
    request.agent.read_timeout = std::chrono::seconds(60);
    request.agent.redirect_schemes = http::RedirectSchemes::HttpsOnly;
    request.agent.proxy = http::http_proxy_for_url(address);
    std::string body;
    http::BodyReceiver receiver;
    receiver.on_head = [](http::Response const&) { return true; };
    receiver.on_chunk = [&](std::string_view chunk) {
        // The body never grows past the limit, so the subtraction below can't wrap. With 10 bytes
        // of room left and a 25-byte chunk, the first 10 are kept and the receiver returns false.
        if (body.size() + chunk.size() > k_body_limit) {
            body.append(chunk.substr(0, k_body_limit - body.size()));
            return false;
        }
        body.append(chunk);
        return true;
    };
    auto outcome = http::send_request_streaming(request, receiver);
    // In the reader's language where the window shows them (English on the command
    // line); the transport's own account stays as it came.
    if (auto const* failed = std::get_if<http::Failed>(&outcome)) {
        return fail(i18n::tr_with("The mod registry can't be reached: {error}", {{"error", failed->description}}));
    }
    if (auto const* refused = std::get_if<http::Refused>(&outcome)) {
        return fail(i18n::tr_with("The mod registry answered {status}.", {{"status", std::to_string(refused->response.status)}}));
    }
    // A cut at the size limit can also fall inside a multi-byte character, in which case the
    // answer fails here and not in load_index.
    if (!base::is_valid_utf8(body)) {
        return fail("stream did not contain valid UTF-8");
    }
    return body;
}

// The document at the address, loaded; the bytes come back too, to be stored.
struct Loaded {
    mod_package::index::Index index;
    std::string bytes;
};

// The host of an http:// address when it names this computer: the loopback names
// only, so a registry a developer serves locally is reachable while no plain-HTTP
// answer from the network can stand in for the signed registry's keys.
bool is_loopback_http(std::string_view address) {
    if (!address.starts_with("http://")) return false;
    auto rest = address.substr(7);
    // Leaves just the host and port, so a path or query that mentions localhost can't decide the
    // answer.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // Text before an @ is user information, not the host: "localhost:80@elsewhere" would otherwise
    // be cut at its first colon and pass as localhost.
    if (rest.find('@') != std::string_view::npos) return false;
    // An IPv6 host contains colons itself, so it is matched before the cut at the first colon.
    // After the five characters of "[::1]" only the end or a port may follow.
    if (rest.starts_with("[::1]")) return rest.size() == 5 || rest[5] == ':';
    auto host = rest.substr(0, rest.find(':'));
    return host == "localhost" || host == "127.0.0.1";
}

Result<Loaded> load_from(std::string const& address) {
    bool is_remote = address.starts_with("https://") || is_loopback_http(address);
    if (!is_remote && address.starts_with("http://")) {
        return fail("The mod registry {} is a plain http:// address: Varneth reads its registry over https:// only "
                    "(http:// only from this computer, localhost or 127.0.0.1).",
                    address);
    }
    auto bytes = is_remote ? fetch(address) : base::read_whole_file(fs::path(address));
    if (!bytes) {
        return fail(bytes.error());
    }
    // Parsing comes before the return, so bytes that don't load as an index never reach store and
    // can't replace a good stored copy.
    auto index = TRY(mod_package::index::load_index(*bytes, !is_remote));
    return Loaded{std::move(index), std::move(*bytes)};
}

Result<mod_package::index::Index> load_stored(std::string const& address, fs::path const& data_folder) {
    auto bytes = TRY(base::read_whole_file(stored_index_path(data_folder)));
    return mod_package::index::load_index(bytes, !address.starts_with("https://"));
}

void store(fs::path const& data_folder, std::string const& bytes) {
    auto path = stored_index_path(data_folder);
    // The copy only spares a later fetch; failing to keep it changes nothing now.
    if (base::create_folders(path.parent_path())) {
        // Runs without the cache's lock, so another thread may be reading this same path as its
        // fallback; replacing the file atomically keeps it from seeing half a document.
        best_effort(base::write_file_atomic(path, bytes));
    }
}

}  // namespace

std::string mod_index_url() {
    // A variable that is set but empty counts as unset.
    if (auto value = base::env_value("VARNETH_MOD_INDEX"); value && !value->empty()) {
        return *value;
    }
    return endpoints::endpoint(endpoints::Endpoint::ModIndex);
}

fs::path stored_index_path(fs::path const& data_folder) { return data_folder / "mod-browser" / "varneth-index.json"; }

ModIndexCache::ModIndexCache(std::function<Clock::time_point()> now) : m_now(std::move(now)) {}

// The lock is held to check and to publish, but not during the fetch, so remembered() doesn't wait
// on the network. Two callers that both miss will both fetch, and the later one to finish sets the
// remembered index.
Result<SharedIndex> ModIndexCache::load(std::string const& address, fs::path const& data_folder) {
    {
        std::lock_guard lock(m_mutex);
        // The age must be strictly below the limit: an index read at 0 s is still returned at 599
        // s and loaded again at 600 s. A different address or data folder also forces a load.
        if (m_index && m_read_at && m_now() - *m_read_at < k_fresh_for && m_address == address &&
            m_data_folder == data_folder) {
            return m_index;
        }
    }
    SharedIndex index;
    auto loaded = load_from(address);
    if (loaded) {
        store(data_folder, loaded->bytes);
        index = std::make_shared<mod_package::index::Index const>(std::move(loaded->index));
    } else {
        auto stored = load_stored(address, data_folder);
        if (!stored) {
            // Reports why the address failed, not why the stored copy did. The members stay
            // untouched, so remembered() keeps its earlier index and the next load tries again.
            return fail(loaded.error());
        }
        index = std::make_shared<mod_package::index::Index const>(std::move(*stored));
    }
    std::lock_guard lock(m_mutex);
    m_index = index;
    m_read_at = m_now();
    m_address = address;
    m_data_folder = data_folder;
    return index;
}

// Ignores age, address and folder, so the index may be older than load would accept; null until a
// load has succeeded.
SharedIndex ModIndexCache::remembered() {
    std::lock_guard lock(m_mutex);
    return m_index;
}

namespace {

ModIndexCache& process_cache() {
    static ModIndexCache s_cache;
    return s_cache;
}

}  // namespace

Result<SharedIndex> load_mod_index() { return process_cache().load(mod_index_url(), data_location::varneth_home()); }

SharedIndex cached_mod_index() { return process_cache().remembered(); }

// No value means unknown, either because no index is loaded or because the id isn't listed; false
// means the project is listed with another kind.
std::optional<bool> is_native_project(std::string_view id) {
    // Holding this shared pointer keeps the project list alive during the search, even if another
    // thread's load replaces the cached index.
    auto index = cached_mod_index();
    if (!index) return std::nullopt;
    auto found = std::ranges::find(index->projects, id, &mod_package::index::Project::id);
    if (found == index->projects.end()) return std::nullopt;
    return found->kind.value == mod_package::index::PackageKind::NativeMod;
}

bool is_official_project(mod_package::index::Index const& index, std::string_view id) {
    // The closing slash makes the prefix end at the full organisation name, so a longer name that
    // begins the same way doesn't match.
    auto organisation = endpoints::endpoint(endpoints::Endpoint::GithubWeb) + "/varneth-labs/";
    return std::any_of(index.projects.begin(), index.projects.end(), [&](mod_package::index::Project const& project) {
        return project.id == id && project.authors.size() == 1 && project.authors.front() == "Varneth" &&
               project.source.starts_with(organisation);
    });
}

// Also false while no index is loaded, so false here doesn't prove that the project is unofficial.
bool is_official_project(std::string_view id) {
    auto index = cached_mod_index();
    return index && is_official_project(*index, id);
}

std::map<std::string, std::string> read_chosen_versions(fs::path const& home) {
    std::map<std::string, std::string> chosen;
    auto text = base::read_whole_file(home / "mod-browser" / "chosen-versions.json");
    if (!text) return chosen;
    // With exceptions turned off, malformed text gives a discarded value, which isn't an object
    // and so ends in the empty map below.
    auto document = nlohmann::json::parse(*text, nullptr, false);
    if (!document.is_object()) return chosen;
    for (auto const& [key, value] : document.items()) {
        // One value that isn't a string drops the whole map, including entries already read, so
        // callers never get a partial set of choices.
        if (!value.is_string()) return {};
        chosen[key] = value.get<std::string>();
    }
    return chosen;
}

}  // namespace varneth::mod_index
