// The launcher's client of Varneth's cosmetics service: one request operation every
// call goes through, the calls the wardrobe makes (catalogue, the player's record, the
// visibility switch, equipping, item files), the sign-in handshake through Mojang's
// session server, and the flush of the wardrobe's queued changes.
//
// The session token lives in memory only: it is sent as a bearer header and reaches no
// log, error text or file. A session past its expiry is never sent. Every answer body is
// held to 1 MiB; an item file longer than that is cut, and then fails its checks.
// Thread rule: every call blocks for its requests (15 s each at most); call from a
// background task, never from the window's thread. Nothing is shared between calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "services/cosmetics/cosmetics_records.hpp"

namespace varneth::cosmetics_service {

using Clock = std::chrono::steady_clock;

struct CosmeticsSession {
    std::string token;
    std::string uuid;
    std::string name;
    Clock::time_point expiry;
};

using SharedSession = std::shared_ptr<CosmeticsSession const>;

struct CosmeticsError {
    enum class Kind { Unreachable, SignInFailed, SessionEnded, ItemMissing, Unexpected };
    Kind kind = Kind::Unexpected;
    std::string text;         // SignInFailed: the finished sentence
    std::uint16_t status = 0; // Unexpected: the HTTP status; 200 for an unreadable answer

    bool operator==(CosmeticsError const&) const = default;
};

// The sentence the window shows for the error, translated.
std::string cosmetics_error_text(CosmeticsError const& error);

template <class T>
using CosmeticsResult = Result<T, CosmeticsError>;

// The service's address: VARNETH_COSMETICS_API (read at every call, trailing "/" cut)
// when it is an https address or an http address of this computer, else the built-in
// one. Set but empty, or only slashes, gives the empty text.
std::string cosmetics_base_url();
// The sentence for a VARNETH_COSMETICS_API that was refused, if it was.
std::optional<std::string> cosmetics_api_refusal();
// What follows the first "://", or the whole text.
std::string_view url_without_scheme(std::string_view url);
// Now is before the session's expiry.
bool session_still_valid(CosmeticsSession const& session);
// The session belongs to the account (uuid compared exactly) and has not expired.
bool session_valid_for(CosmeticsSession const& session, std::string_view uuid);

// One call: `path` starts with "/v1/"; a session past its expiry fails with
// SessionEnded before anything is sent.
CosmeticsResult<nlohmann::ordered_json> cosmetics_request(std::string const& base, std::string_view method,
                                                          std::string_view path, CosmeticsSession const* session,
                                                          nlohmann::ordered_json const* body);

CosmeticsResult<cosmetics::Catalogue> fetch_catalogue(std::string const& base);
CosmeticsResult<cosmetics::Me> fetch_me(std::string const& base, CosmeticsSession const& session);
CosmeticsResult<cosmetics::Me> set_visible(std::string const& base, CosmeticsSession const& session, bool visible);
CosmeticsResult<cosmetics::Me> set_equipped(std::string const& base, CosmeticsSession const& session, std::string const& slot,
                                            std::optional<std::string> const& item);
// The item file's bytes, at most 1 MiB of them.
CosmeticsResult<std::string> fetch_item_file(std::string const& base, cosmetics::Entry const& entry);

// The sign-in replies; a key given twice counts with its last value.
struct Start {
    std::string server_id;
};
struct Finish {
    std::string session;
    std::string uuid;
    std::string name;
    std::uint64_t expires_in = 0;
};
Result<Start> read_start(nlohmann::ordered_json const& value);
Result<Finish> read_finish(nlohmann::ordered_json const& value);

// Mojang's join of a server id for the account's uuid; its failure is the sentence.
using JoinSession = std::function<Result<void>(std::string const& uuid, std::string const& server_id)>;

struct CosmeticsAccount {
    std::string uuid;
    std::string name;
};

// The handshake: start, Mojang's join, finish. A 401 on finish is SignInFailed with
// "Mojang could not confirm your account. Sign in again and retry.".
CosmeticsResult<SharedSession> sign_in(std::string const& base, CosmeticsAccount const& account, JoinSession const& join);

// Sends the queued changes oldest first. A success replaces the cached record and the
// change leaves the queue; Unreachable, SessionEnded and a status of 500 or more stop
// the flush with that change and the rest still queued; any other refusal drops the
// change and goes on.
CosmeticsResult<void> flush_pending(std::string const& base, CosmeticsSession const& session,
                                    cosmetics::WardrobeCache& cache);

// A usable session for the account (signing in when the slot holds none, another
// account's or an expired one), the flush, then the player's record with the changes
// still queued applied. A SessionEnded from the flush or the record signs in again
// once.
CosmeticsResult<void> sign_in_and_sync(std::string const& base, CosmeticsAccount const& account, SharedSession& session,
                                       cosmetics::WardrobeCache& cache, JoinSession const& join);

}  // namespace varneth::cosmetics_service
