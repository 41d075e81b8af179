// The ratings players gave the own registry's projects, from Varneth's ratings service:
// one table for the process, loaded at most every ten minutes, a failed load counting
// as no table for those ten minutes, so a missing or broken service shows no ratings
// and is not asked again and again.
#include <fmt/core.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "content/mod_index/mod_index.hpp"
#include "mod_package/manifest/entry_name.hpp"
#include "services/http/json_request.hpp"
#include "services/http/proxy_choice.hpp"

namespace varneth::mod_browser::sources {

namespace {

using Table = std::map<std::string, Rating, std::less<>>;
constexpr auto k_ratings_fresh_for = std::chrono::seconds(600);
// 16 × 1,048,576 = 16,777,216 bytes, for the service's answer and a local file alike.
constexpr std::size_t k_ratings_body_limit = 16u << 20;
constexpr std::string_view k_ratings_site = "https://varneth.dev";

// `mutex` guards the other two. No `loaded_at` means nothing was loaded yet or it was forgotten; a
// `loaded_at` with a null `table` means the last load failed.
struct RatingsMemo {
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> loaded_at;
    std::shared_ptr<Table const> table;
};

RatingsMemo& ratings_memo() {
    // Built on first use, which C++ does once even when threads race for it.
    static RatingsMemo s_memo;
    return s_memo;
}

// The variable wins and may hold an https address or a path; an empty value or invalid UTF-8
// counts as unset. None tells refresh_ratings to do nothing.
std::optional<std::string> ratings_address() {
    if (auto set = base::env_value("VARNETH_MOD_RATINGS"); set && !set->empty() && base::is_valid_utf8(*set)) {
        return *set;
    }
    if (mod_index::mod_index_url().starts_with("https://")) return fmt::format("{}/api/mods/ratings", k_ratings_site);
    return std::nullopt;
}

std::optional<std::string> fetch_ratings(std::string const& address) {
    http::Request request;
    request.url = address;
    request.agent.connect_timeout = std::chrono::seconds(30);
    request.agent.read_timeout = std::chrono::seconds(60);
    request.agent.redirect_schemes = http::RedirectSchemes::HttpsOnly;
    request.agent.proxy = http::http_proxy_for_url(address);
    std::string body;
    bool too_long = false;
    http::BodyReceiver receiver;
    receiver.on_head = [](http::Response const&) { return true; };
    receiver.on_chunk = [&](std::string_view chunk) {
        // Tested before appending, so `body` stays within the limit. `too_long` makes the fetch
        // fail below whatever outcome the cut transfer reports.
        if (body.size() + chunk.size() > k_ratings_body_limit) {
            too_long = true;
            return false;
        }
        body.append(chunk);
        return true;
    };
    auto outcome = http::send_request_streaming(request, receiver);
    if (!std::holds_alternative<http::Answered>(outcome) || too_long || !base::is_valid_utf8(body)) return std::nullopt;
    return body;
}

}  // namespace

std::map<std::string, Rating> read_rating_entries(std::string_view text) {
    std::map<std::string, Rating> table;
    // With exceptions off, bad JSON comes back as a discarded value.
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return table;
    auto projects = document.find("projects");
    if (projects == document.end() || !projects->is_object()) return table;
    for (auto const& [id, entry] : projects->items()) {
        if (!mod_package::manifest::is_valid_mod_id(id) || !entry.is_object()) continue;
        auto average = entry.find("average");
        auto count = entry.find("count");
        if (average == entry.end() || !average->is_number() || count == entry.end() || !count->is_number_integer()) continue;
        auto value = average->get<double>();
        if (!(value >= 1.0 && value <= 5.0)) continue;
        // A negative count has to be read as signed: -3 taken as unsigned would be a huge number
        // and pass.
        if (count->is_number_unsigned() ? count->get<std::uint64_t>() < 1 : count->get<std::int64_t>() < 1) continue;
        table[id] = Rating{count->get<std::uint64_t>(), static_cast<float>(value)};
    }
    return table;
}

void refresh_ratings() {
    auto& slot = ratings_memo();
    {
        std::lock_guard lock(slot.mutex);
        // The lock ends with this block, so a slow load doesn't hold up rating_of. Two threads can
        // both find the table stale and both load; the last to finish stays.
        if (slot.loaded_at && std::chrono::steady_clock::now() - *slot.loaded_at < k_ratings_fresh_for) return;
    }
    auto address = ratings_address();
    // Leaves without noting a time, so the next call looks for an address again and a table loaded
    // earlier stays.
    if (!address) return;
    auto text = address->starts_with("https://") ? fetch_ratings(*address) : [&]() -> std::optional<std::string> {
        auto read = base::read_whole_file(std::filesystem::path(*address), k_ratings_body_limit);
        if (!read || !base::is_valid_utf8(*read)) return std::nullopt;
        return *read;
    }();
    // Stays null when no text could be had, and then replaces an older table too. Text that was
    // read but is malformed gives an empty table instead, for which rating_of answers None.
    std::shared_ptr<Table const> table;
    if (text) {
        auto entries = read_rating_entries(*text);
        table = std::make_shared<Table const>(entries.begin(), entries.end());
    }
    std::lock_guard lock(slot.mutex);
    // Taken after the load, so the ten minutes run from its end, failed or not.
    slot.loaded_at = std::chrono::steady_clock::now();
    slot.table = std::move(table);
}

// Holds the lock only to copy the pointer; the copy keeps its table alive during the search even
// if a refresh swaps in another.
RatingLookup rating_of(std::string_view id) {
    std::shared_ptr<Table const> table;
    {
        std::lock_guard lock(ratings_memo().mutex);
        table = ratings_memo().table;
    }
    if (!table) return {};
    // std::less<> in Table lets a string_view be looked up without making a std::string.
    auto found = table->find(id);
    if (found == table->end()) return {RatingLookup::State::None, {}};
    return {RatingLookup::State::Rated, found->second};
}

std::string rating_sign_in_url(std::string_view id) {
    return fmt::format("{}/api/mods/auth/login?back=/mods/{}", k_ratings_site, id);
}

std::string mod_policy_url() { return fmt::format("{}/mods/policy", k_ratings_site); }

// With the time gone, the next refresh_ratings loads at once instead of waiting out the ten
// minutes.
void forget_ratings() {
    std::lock_guard lock(ratings_memo().mutex);
    ratings_memo().loaded_at.reset();
    ratings_memo().table.reset();
}

}  // namespace varneth::mod_browser::sources
