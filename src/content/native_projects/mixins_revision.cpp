/*
 * Picks one commit of the mixins tool from the values that mods pin, and finds and compares the
 * commit dates that choice needs. Pins are sorted and freed of duplicates; a single one is
 * returned after a format check, while several are each dated through a lookup the caller passes
 * in and then ranked as (date, revision) pairs. The dating function answers from a JSON file in
 * the native folder first and from the code host otherwise. That file is the state shared between
 * calls: it is read whole and written back whole.
 */
#include "content/native_projects/mixins_revision.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "content/native_mods/build_labels.hpp"
#include "content/native_mods/build_log.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace {

namespace fs = std::filesystem;

fs::path dates_file() { return native_mods::native_folder() / "commit-dates.json"; }

// Kept in the order the dates were first asked for, each under "{repository}@{commit}".
nlohmann::ordered_json read_dates() {
    auto text = base::read_whole_file(dates_file());
    if (!text) {
        return nlohmann::ordered_json::object();
    }
    // With exceptions turned off, broken JSON comes back as a discarded value. That is no object
    // either, so a damaged file counts as an empty one and is replaced by the next date kept.
    auto json = nlohmann::ordered_json::parse(*text, nullptr, false);
    return json.is_object() ? json : nlohmann::ordered_json::object();
}

// Reads exactly `count` ASCII digits from `at`; a text that ends too soon or holds any other
// character gives nothing. From "2026-03-01", position 5 and count 2 give 3.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t index = at; index < at + count; ++index) {
        if (text[index] < '0' || text[index] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[index] - '0');
    }
    return value;
}

std::string not_a_commit(std::string_view value) {
    return i18n::tr_with("{value} is not a varneth-mixins commit (40 hex digits).", {{"value", value}});
}

}  // namespace

Result<std::string> commit_date(releases::CodeHost const& host, std::string_view repository,
                                       std::string const& revision) {
    auto dates = read_dates();
    auto key = fmt::format("{}@{}", repository, revision);
    // An entry that isn't a string is treated as missing, so the host is asked and the entry
    // overwritten below.
    if (auto kept = dates.find(key); kept != dates.end() && kept->is_string()) {
        return kept->get<std::string>();
    }
    auto url = fmt::format("{}/repos/{}/commits/{}", host.api, repository, releases::percent_encode_asset(revision));
    auto body = TRY(releases::github_fetch(host, url));
    auto json = nlohmann::json::parse(body, nullptr, false);
    // Walks commit, committer, date one level at a time. Each level is checked to be an object
    // holding the key first, because indexing a const JSON value by a missing key is undefined.
    auto const* date = json.is_object() ? &json : nullptr;
    for (auto const* key : {"commit", "committer", "date"}) {
        if (date == nullptr || !date->is_object() || !date->contains(key)) {
            date = nullptr;
            break;
        }
        date = &(*date)[key];
    }
    if (date == nullptr || !date->is_string()) {
        // Returning here leaves the file untouched: a failed answer isn't kept, so the next call
        // asks again.
        return fail("GitHub doesn't know {} commit {}.", repository, revision);
    }
    dates[key] = *date;
    // The cache only saves asking again; a failure to keep it changes nothing.
    (void)base::create_folders(native_mods::native_folder(), FailureText::ReasonOnly);
    (void)base::write_file_atomic(dates_file(), dates.dump(2));
    return date->get<std::string>();
}

std::optional<long long> commit_date_seconds(std::string_view date) {
    auto year = digits(date, 0, 4);
    auto month = digits(date, 5, 2);
    auto day = digits(date, 8, 2);
    auto hour = digits(date, 11, 2);
    auto minute = digits(date, 14, 2);
    auto second = digits(date, 17, 2);
    // The separators are read last on purpose. Once the digits at 17 and 18 were found the text
    // has at least 19 characters, so indexes up to 16 exist; a shorter text stops at the `!`
    // tests.
    if (!year || !month || !day || !hour || !minute || !second || date[4] != '-' || date[7] != '-' ||
        (date[10] != 'T' && date[10] != 't') || date[13] != ':' || date[16] != ':') {
        return std::nullopt;
    }
    std::size_t at = 19;
    if (at < date.size() && date[at] == '.') {
        ++at;
        while (at < date.size() && date[at] >= '0' && date[at] <= '9') {
            ++at;
        }
    }
    long long offset = 0;
    auto rest = date.substr(std::min(at, date.size()));
    if (rest == "Z" || rest == "z") {
        offset = 0;
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
        // For "+03:00" the digits at 1 and 4 give 3 and 0, so the offset is (3 * 60 + 0) * 60 =
        // 10800 seconds.
        auto hours = digits(rest, 1, 2);
        auto minutes = digits(rest, 4, 2);
        if (!hours || !minutes) {
            return std::nullopt;
        }
        offset = (*hours * 60LL + *minutes) * 60LL * (rest[0] == '+' ? 1 : -1);
    } else {
        return std::nullopt;
    }
    std::chrono::year_month_day ymd{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                    std::chrono::day(static_cast<unsigned>(*day))};
    // Refuses days the calendar lacks, such as 30 February. Second 60 is let through for leap
    // seconds and counts as the first second of the next minute.
    if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    auto days = std::chrono::sys_days(ymd).time_since_epoch().count();
    // Local time minus its offset gives UTC. 2026-03-01T12:00:00+03:00 is day 20513: 20513 * 86400
    // + 43200 - 10800 = 1772355600, which is 09:00 UTC.
    return days * 86400LL + *hour * 3600LL + *minute * 60LL + *second - offset;
}

// Dates compare as instants: as text, one with an offset other than Z would sort wrongly.
std::pair<std::string, std::string> newest_dated_revision(std::vector<std::pair<std::string, std::string>> const& dated) {
    auto older = [](std::pair<std::string, std::string> const& a, std::pair<std::string, std::string> const& b) {
        auto first = commit_date_seconds(a.first);
        auto second = commit_date_seconds(b.first);
        if (first && second && *first != *second) {
            return *first < *second;
        }
        // Reached with different texts when at least one date can't be read as an instant. Two
        // readable dates of the same instant skip this, however they are written, and the revision
        // decides.
        if (!(first && second) && a.first != b.first) {
            return a.first < b.first;
        }
        return a.second < b.second;
    };
    // An empty list gives a pair of empty strings, so a caller that needs a revision must pass at
    // least one pair.
    std::pair<std::string, std::string> newest = dated.empty() ? std::pair<std::string, std::string>{} : dated.front();
    for (auto const& pair : dated) {
        // The later of two equal pairs wins, so `older` is asked the other way round.
        if (!older(pair, newest)) {
            newest = pair;
        }
    }
    return newest;
}

Result<std::string> mixins_tool_revision(std::vector<std::string> const& values, CommitDateLookup const& date_of) {
    std::vector<std::string> distinct = values;
    std::ranges::sort(distinct);
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (distinct.size() > 1) {
        // Every pin is checked before the first date is looked up, so a bad one costs no request.
        // The error names the first bad value in sorted order, not in build order.
        for (auto const& value : distinct) {
            if (!native_mods::is_full_commit(value)) {
                return fail(not_a_commit(value));
            }
        }
        // The launcher's own revision competes too, so mods that disagree can't pull the tool
        // below it by date.
        if (std::ranges::find(distinct, k_builtin_mixins_revision) == distinct.end()) {
            distinct.emplace_back(k_builtin_mixins_revision);
        }
        std::vector<std::pair<std::string, std::string>> dated;
        for (auto const& revision : distinct) {
            auto date = date_of(revision);
            if (!date) {
                return fail(i18n::tr_with("Can't tell which of the mods' varneth-mixins revisions is newest: {why}",
                                          {{"why", date.error()}}));
            }
            dated.emplace_back(std::move(*date), revision);
        }
        return newest_dated_revision(dated).second;
    }
    // A single shared pin wins without any date, even when it is older than the built-in revision.
    auto candidate = distinct.empty() ? std::string(k_builtin_mixins_revision) : distinct.front();
    if (!native_mods::is_full_commit(candidate)) {
        return fail(not_a_commit(candidate));
    }
    return candidate;
}

}  // namespace varneth::native_projects
