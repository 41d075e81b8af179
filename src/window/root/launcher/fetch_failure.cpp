// The release list's and the update check's failures as the window words them.
#include "window/root/launcher/fetch_failure.hpp"

#include <string>

#include "game/releases/code_host.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::launcher {

namespace {

// What one address did, in the reader's words: the kind of failure alone, never the
// transport's own account or the address, which the details line carries.
std::string host_failure_words(releases::HostFailure const& failure) {
    using Kind = releases::HostFailure::Kind;
    switch (failure.kind) {
        case Kind::NoConnection:
        case Kind::NotAsked:
        case Kind::NoAnswerInTime:
            return std::string(i18n::tr("Varneth couldn't reach the internet. Check your connection, then try again."));
        case Kind::Interrupted:
            return std::string(i18n::tr("The download broke off. Try again."));
        case Kind::Status:
            return i18n::tr_with("GitHub answered {status}. Try again in a few minutes.",
                                 {{"status", std::to_string(failure.status)}});
        case Kind::RefusedRedirect:
            return std::string(i18n::tr("GitHub sent Varneth on to an address it doesn't follow."));
        case Kind::Unreadable:
            return std::string(i18n::tr("GitHub's answer wasn't readable. Try again in a few minutes."));
        case Kind::NetworkRateLimited:
            return std::string(i18n::tr("GitHub's rate limit was reached for your network. Try again in a few minutes."));
        case Kind::RateLimited:
        case Kind::AnonymousRateLimited:
        case Kind::NotModifiedWithoutCopy:
            break;
    }
    // The rate limits and the missing copy: sentences of their own, with nothing of the transport.
    return releases::code_host_failure_text(failure);
}

// The address and the transport's account of one failure, for the details line.
std::string host_failure_facts(releases::HostFailure const& failure) {
    std::string facts = failure.url;
    if (failure.kind == releases::HostFailure::Kind::Status || failure.kind == releases::HostFailure::Kind::RateLimited) {
        facts += (facts.empty() ? "" : " ") + std::to_string(failure.status);
    }
    if (failure.kind == releases::HostFailure::Kind::NoAnswerInTime) {
        facts += (facts.empty() ? "" : " ") + std::to_string(failure.seconds) + " s";
    }
    if (!failure.detail.empty()) facts += (facts.empty() ? "" : ": ") + failure.detail;
    return facts;
}

}  // namespace

std::string fetch_failure_text(FetchFailure const& failure) {
    if (auto const* own = std::get_if<std::string>(&failure)) return *own;
    auto const& host = std::get<releases::CodeHostFailure>(failure);
    auto words = host_failure_words(host.host);
    // Offline is offline: the mirror could not have answered either.
    if (!host.mirror || (releases::is_offline(host.host) && releases::is_offline(*host.mirror))) return words;
    return i18n::tr_with("{failure} Varneth's mirror of GitHub couldn't help either.", {{"failure", words}});
}

std::string fetch_failure_details(FetchFailure const& failure) {
    auto const* host = std::get_if<releases::CodeHostFailure>(&failure);
    if (!host) return {};
    auto facts = host_failure_facts(host->host);
    if (host->mirror) {
        auto mirror = host_failure_facts(*host->mirror);
        if (!mirror.empty()) facts += (facts.empty() ? "" : " \u00B7 ") + mirror;
    }
    return facts;
}

bool fetch_failure_offline(FetchFailure const& failure) {
    auto const* host = std::get_if<releases::CodeHostFailure>(&failure);
    return host && releases::is_offline(host->host);
}

}  // namespace varneth::launcher
