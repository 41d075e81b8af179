/*
 * Sends the waiting reports to the telemetry service, asks it to delete what belongs to an install
 * ID and fetches the count of people playing. The environment decides the address, and the sending
 * functions take that address as an argument and check it once more before any request leaves. An
 * upload works under the outbox's lock: it reads the items and the saved rhythm, packs the items
 * into batches, then sends them one after another, deleting files by the kind of answer. Failures
 * lengthen a wait kept on disk, which later uploads read before they send.
 */
#include "game/telemetry/upload.hpp"

#include <fmt/core.h>
#include <zstd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "base/unicode.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/json_request.hpp"

namespace varneth::telemetry {

namespace fs = std::filesystem;

namespace {

// Together with the 64 items of a full batch this lets at most 512 items leave in a day.
constexpr std::uint32_t k_batches_per_day = 8;
constexpr std::size_t k_batch_items = 64;
// Measured on the items' JSON before compression (1 MiB less 1 KiB); what the batch document puts
// around the items is not counted.
constexpr std::uint64_t k_batch_bytes = 1'047'552;
// Bounds the shift that computes the back-off: 60 s shifted by 15 is already far beyond the
// one-day limit, so counting further would change nothing.
constexpr std::uint32_t k_failure_cap = 16;

constexpr char const* k_clear_text_refusal =
    "VARNETH_TELEMETRY_URL must be an https address (or http on this computer); nothing is sent.";

// An address alone is used, an address with a refusal is shown but never sent to, and neither of
// them means sending is off.
struct EndpointChoice {
    std::optional<std::string> address;
    std::optional<std::string> refusal;
};

// Any value but the three words for "off" is the endpoint, even one that is no address
// at all: its requests then fail and the reports wait. One that would carry reports
// over the network in the clear is kept too, but never sent to.
EndpointChoice choose_endpoint() {
    auto const& built_in = endpoints::endpoint(endpoints::Endpoint::Telemetry);
    auto raw = base::env_raw("VARNETH_TELEMETRY_URL");
    // A value that is not valid UTF-8 counts as unset.
    if (!raw || !base::is_valid_utf8(*raw)) return {built_in, std::nullopt};
    auto value = base::trim_white_space(*raw);
    if (value.empty()) return {built_in, std::nullopt};
    // Compared after trimming and by exact case: " off " turns sending off, while "OFF" is taken
    // for an address.
    if (value == "0" || value == "off" || value == "none") return {};
    if (auto accepted = endpoints::accepted_replacement(value)) return {*accepted, std::nullopt};
    while (value.ends_with('/')) value.remove_suffix(1);
    // The refused address is returned instead of the built-in one, so reports never go to a
    // service the user did not choose. Trailing slashes go because the callers append paths that
    // start with one.
    return {std::string(value), k_clear_text_refusal};
}

// Sends the request unless its endpoint is refused, which fails as a request that got
// no answer.
http::Outcome send_to_service(http::Request const& request, std::string const& endpoint,
                              std::string const* body = nullptr) {
    // Tested on the endpoint at hand, so a caller that never asked for the refusal still sends
    // nothing in the clear. To an upload this is a failure like a lost connection: the files stay
    // and the back-off grows.
    if (!endpoints::accepted_replacement(endpoint)) {
        return http::Failed{.url = request.url, .description = k_clear_text_refusal};
    }
    return body ? http::send_body_request(request, *body) : http::send_request(request);
}

http::Agent agent(std::chrono::milliseconds limit) {
    http::Agent agent;
    agent.overall_timeout = limit;
    return agent;
}

// The HTTP client's one-line description of a failed request.
std::string failure_text(http::Outcome const& outcome) {
    // Callers ask this only about outcomes that are not Answered; an answered one would give an
    // empty text.
    if (auto const* failed = std::get_if<http::Failed>(&outcome)) return failed->description;
    if (auto const* refused = std::get_if<http::Refused>(&outcome)) {
        return fmt::format("The requested URL returned error: {}", refused->response.status);
    }
    return {};
}

Result<std::string> compress(std::string const& text) {
    // The bound is the largest size the compressed text can have, so the buffer cannot run out;
    // the resize below cuts it to the bytes written.
    std::string out(ZSTD_compressBound(text.size()), '\0');
    auto size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 1);
    if (ZSTD_isError(size)) return fail("{}", ZSTD_getErrorName(size));
    out.resize(size);
    return out;
}

void remove_files(std::vector<WaitingItem const*> const& batch) {
    for (auto const* waiting : batch) {
        std::error_code ignored;
        // With an error_code the removal doesn't throw, so one stubborn file doesn't stop the
        // others or end the upload.
        fs::remove(waiting->first, ignored);
    }
}

// The reason in double quotes as one line: quote, backslash, tab, CR, LF and NUL as
// their backslash escapes, every other control, unprintable or combining character as
// "\u{hex}".
std::string quoted_reason(std::string_view text) {
    std::string out = "\"";
    std::size_t at = 0;
    while (at < text.size()) {
        // The start is kept because reading a code point moves `at` past it; a printable character
        // is then copied as its original bytes. Each `continue` in the switch goes on with the
        // outer loop and skips the tests below it.
        std::size_t start = at;
        auto c = base::unicode::next_code_point(text, at);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case 0: out += "\\0"; continue;
            default: break;
        }
        // A negative value stands for bytes that are not valid UTF-8; they become the replacement
        // character.
        if (c < 0) {
            out += "\uFFFD";
        } else if (!base::unicode::is_printable(c) || base::unicode::is_grapheme_extend(c)) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            out.append(text.substr(start, at - start));
        }
    }
    return out + "\"";
}

// A missing field gives an empty map. One entry that is no unsigned number fails the whole map, so
// no partial counts are returned.
Result<std::map<std::string, std::uint64_t>> count_map(nlohmann::ordered_json const* value) {
    std::map<std::string, std::uint64_t> map;
    if (!value) return map;
    for (auto const& [key, entry] : TRY(base::read_map(*value))) map[key] = TRY(base::read_value<std::uint64_t>(*entry));
    return map;
}

}  // namespace

std::optional<std::string> telemetry_endpoint() {
    return choose_endpoint().address;
}

std::optional<std::string> telemetry_endpoint_refusal() {
    return choose_endpoint().refusal;
}

fs::path upload_state_path(fs::path const& data_folder) { return data_folder / "telemetry" / "upload.json"; }

// Never fails: a missing, unreadable or malformed file gives the fresh state, with no batches
// counted and no wait. A damaged file therefore cannot block uploads.
UploadState read_upload_state(fs::path const& data_folder) {
    auto text = base::read_whole_file(upload_state_path(data_folder), 1 << 16);
    if (!text) return {};
    // The lambda gives TRY a function to return from, so every parse failure ends up in the one
    // fallback below.
    auto parsed = [&]() -> Result<UploadState> {
        auto json = TRY(base::parse_json(*text, {.duplicate_keys = base::DuplicateKeys::Refuse}));
        auto record = TRY(base::RecordReader::open(json, {"day", "batches", "failures", "retry_at"}));
        UploadState state;
        state.day = TRY(record.optional<std::uint32_t>("day")).value_or(0);
        state.batches = TRY(record.optional<std::uint32_t>("batches")).value_or(0);
        state.failures = TRY(record.optional<std::uint32_t>("failures")).value_or(0);
        state.retry_at = TRY(record.optional<std::uint64_t>("retry_at")).value_or(0);
        return state;
    }();
    return parsed ? *parsed : UploadState{};
}

void save_upload_state(UploadState const& state, fs::path const& data_folder) {
    nlohmann::ordered_json json{
        {"day", state.day}, {"batches", state.batches}, {"failures", state.failures}, {"retry_at", state.retry_at}};
    // The rhythm is a courtesy to the service: a state that cannot be written only
    // means the next run starts from the file as it was.
    (void)replace_file(upload_state_path(data_folder), json.dump());
}

std::string outcome_words(SendOutcome const& outcome) {
    return std::visit(
        [](auto const& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Nothing>) return "Nothing";
            if constexpr (std::is_same_v<T, Later>) return "Later";
            if constexpr (std::is_same_v<T, Sent>) {
                return fmt::format("Sent {{ items: {}, batches: {} }}", value.items, value.batches);
            }
            if constexpr (std::is_same_v<T, Failed>) return fmt::format("Failed({})", quoted_reason(value.message));
        },
        outcome);
}

// Fills batches greedily in the order of the items; only the last batch is open. The batches hold
// pointers into `items`, which must outlive them and not change meanwhile. Items of 600,000,
// 500,000 and 400,000 bytes make two batches: the second would bring the first batch to 1,100,002,
// and the third fits beside the second at 900,002.
std::vector<std::vector<WaitingItem const*>> form_batches(std::vector<WaitingItem> const& items) {
    std::vector<std::vector<WaitingItem const*>> batches;
    std::uint64_t open_size = 0;
    for (auto const& waiting : items) {
        // The extra byte is for the comma between items.
        std::uint64_t size = item_compact(waiting.second).size() + 1;
        // The emptiness test must come first, as there is no last batch to look at yet. An item
        // above the byte limit still goes out, alone, because a new batch takes its first item
        // without a test.
        bool joins = !batches.empty() && batches.back().size() <= k_batch_items - 1 && open_size + size <= k_batch_bytes;
        if (!joins) {
            batches.emplace_back();
            open_size = 0;
        }
        batches.back().push_back(&waiting);
        open_size += size;
    }
    return batches;
}

SendOutcome upload_waiting(fs::path const& data_folder, std::string const& endpoint, std::uint64_t now) {
    // Asked before locking, so a data folder that never had an outbox is left untouched.
    if (!fs::exists(outbox_dir(data_folder))) return Nothing{};
    auto lock = lock_outbox(data_folder);
    if (!lock) return Failed{lock.error()};
    auto install_id = read_consent(data_folder).install_id;
    // The variant for callers that already hold the lock, as this one does since the step above.
    auto items = detail::waiting_items_locked(data_folder);
    if (items.empty()) return Nothing{};
    auto state = read_upload_state(data_folder);
    auto today = day_of(now);
    // Only the batch count starts over with the day. The failures and the retry time carry on, so
    // a back-off runs past midnight.
    if (state.day != today) {
        state.day = today;
        state.batches = 0;
    }
    if (now < state.retry_at || state.batches >= k_batches_per_day) return Later{};

    Sent sent;
    for (auto const& batch : form_batches(items)) {
        // Asked again for each batch because the count grows in this loop: with six already sent
        // today, two more go and the rest wait for another day.
        if (state.batches >= k_batches_per_day) break;
        std::vector<Item const*> batch_items;
        for (auto const* waiting : batch) batch_items.push_back(&waiting->second);
        auto body = compress(batch_document(install_id, batch_items, false));
        if (!body) return Failed{body.error()};
        http::Request request;
        request.method = "POST";
        request.url = endpoint + "/v1/batch";
        request.headers = {{"Content-Type", "application/json"}, {"Content-Encoding", "zstd"}};
        request.agent = agent(std::chrono::seconds(10));
        auto outcome = send_to_service(request, endpoint, &*body);
        long status = 0;
        if (auto const* answered = std::get_if<http::Answered>(&outcome)) status = answered->response.status;
        if (auto const* refused = std::get_if<http::Refused>(&outcome)) status = refused->response.status;
        if (std::holds_alternative<http::Answered>(outcome)) {
            ++state.batches;
            sent.items += batch.size();
            ++sent.batches;
            remove_files(batch);
            // The next failure starts again at 60 s.
            state.failures = 0;
        } else if (status >= 400 && status <= 499 && status != 429) {
            // A 4xx other than 429 is final: the same batch would be refused again, so its files
            // go. It uses up one of the day's batches but is not counted as sent, and the failure
            // count stays as it was.
            ++state.batches;
            remove_files(batch);
        } else {
            state.failures = std::min(state.failures + 1, k_failure_cap);
            // The first failure waits 60 s, the third 240 s, the eleventh 61,440 s; the twelfth
            // would give 122,880 s and is held to one day.
            std::uint64_t wait = std::min<std::uint64_t>(60ull << (state.failures - 1), 86'400);
            state.retry_at = now + wait;
            // Saved before returning, so that the wait and the batches already taken in this run
            // are remembered. The remaining batches are not tried and their files stay.
            save_upload_state(state, data_folder);
            return Failed{failure_text(outcome)};
        }
    }
    save_upload_state(state, data_folder);
    // At least one batch was tried by now, so a count of zero means that every one of them was
    // refused for good.
    if (sent.batches > 0) return sent;
    return Later{};
}

Result<void> request_deletion(std::string const& endpoint, std::string const& install_id) {
    // Checked before the ID becomes part of the URL's path; a malformed one sends no request.
    if (!is_install_id(install_id)) return fail("no install ID: nothing was sent");
    http::Request request;
    request.method = "DELETE";
    request.url = endpoint + "/v1/installs/" + install_id;
    request.agent = agent(std::chrono::seconds(10));
    auto outcome = send_to_service(request, endpoint);
    if (std::holds_alternative<http::Answered>(outcome)) return {};
    return fail("{}", failure_text(outcome));
}

Result<LiveCount> fetch_live_count(std::string const& endpoint) {
    http::Request request;
    request.url = endpoint + "/v1/live";
    request.agent = agent(std::chrono::seconds(5));
    auto outcome = send_to_service(request, endpoint);
    auto const* answered = std::get_if<http::Answered>(&outcome);
    if (!answered) return fail("{}", failure_text(outcome));
    auto json = TRY(base::parse_json(answered->response.body, {.duplicate_keys = base::DuplicateKeys::Refuse}));
    auto record = TRY(base::RecordReader::open(json, {"versions", "playing", "lan", "platforms"}));
    LiveCount count;
    // The service may leave fields out: an answer with only "versions" and "playing" gives a `lan`
    // of 0 and no platforms. A field of the wrong type fails the whole count.
    count.versions = TRY(count_map(record.raw("versions")));
    count.playing = TRY(record.optional<std::uint64_t>("playing")).value_or(0);
    count.lan = TRY(record.optional<std::uint64_t>("lan")).value_or(0);
    count.platforms = TRY(count_map(record.raw("platforms")));
    return count;
}

}  // namespace varneth::telemetry
