/*
 * Plays the sign-in chain over HTTPS, from device code to Minecraft profile, with the player's
 * index carried inside each credential instead of in a session table. A device code leads to a
 * Microsoft token, then an Xbox user token, an XSTS token and a Minecraft token, and each handler
 * reads the index out of what it is sent and puts it into what it returns. Handlers log the
 * request first, then take the mutex and answer from the script, where a scripted failure comes
 * before any look at the credential.
 */
#include "support/fake_services.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "support/temp_root.hpp"

namespace varneth::testing {

namespace {

using Json = nlohmann::json;

void reply_json(httplib::Response& response, int status, Json const& json) {
    response.status = status;
    response.set_content(json.dump(), "application/json");
}

// The player index a token names: "<kind>-<index>-...".
int player_of(std::string const& token) {
    // The index stands between the first two dashes: "msrefresh-0-3" gives 0. Without a second
    // dash the rest of the text is used.
    auto first = token.find('-');
    if (first == std::string::npos) {
        return -1;
    }
    auto second = token.find('-', first + 1);
    try {
        // std::stoi throws when it finds no number, which also covers a token issued for index -1:
        // in "xsts--1-t" the text between the first two dashes is empty, so the result is -1
        // again.
        return std::stoi(token.substr(first + 1, second - first - 1));
    } catch (...) {
        return -1;
    }
}

}  // namespace

FakeServices::FakeServices() : m_server(LoopbackServer::https()) {
    auto& server = m_server->server();
    // Takes the mutex itself and releases it on return. Handlers must call it before locking,
    // because std::mutex is not recursive and a second lock on the same thread would deadlock.
    auto log = [this](httplib::Request const& request) {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({request.method, request.path, request.body, request.get_header_value("Authorization"),
                              request.get_header_value("Content-Type")});
    };
    // Does not lock, unlike `log`: the caller must already hold the mutex. It records the token
    // and hands it back, so it can be used inside the JSON being built.
    auto issue = [this](std::string token) {
        m_tokens.push_back(token);
        return token;
    };

    server.Post("/oauth2/v2.0/devicecode", [this, log](httplib::Request const& request, httplib::Response& response) {
        log(request);
        std::lock_guard lock(m_mutex);
        // With two players, successive codes name players 0, 1, 0 and so on. The script must hold
        // at least one player, as the count is the divisor.
        int index = m_device_codes++ % static_cast<int>(m_script.players.size());
        reply_json(response, 200,
                   {{"device_code", "device-" + std::to_string(index) + "-code"},
                    {"user_code", "CODE-" + std::to_string(index)},
                    {"verification_uri", "https://www.microsoft.com/link"},
                    {"expires_in", m_script.device_expires_in},
                    {"interval", m_script.device_interval}});
    });

    server.Post("/oauth2/v2.0/token", [this, log, issue](httplib::Request const& request, httplib::Response& response) {
        log(request);
        std::lock_guard lock(m_mutex);
        // The grant type comes from the form body. Anything other than "refresh_token" is handled
        // as a device-code poll.
        auto grant = request.get_param_value("grant_type");
        int index = -1;
        if (grant == "refresh_token") {
            // Stays in force for each refresh until the script changes, whereas `poll_words` are
            // used up one per poll.
            if (!m_script.refresh_outcome.empty()) {
                reply_json(response, 400, {{"error", m_script.refresh_outcome}});
                return;
            }
            index = player_of(request.get_param_value("refresh_token"));
        } else {
            // Scripted words go first and do not count as pending polls. With `poll_words`
            // {"slow_down"} and `pending_polls` 1, a client sees slow_down, then
            // authorization_pending, then the final answer.
            if (!m_script.poll_words.empty()) {
                reply_json(response, 400, {{"error", m_script.poll_words.front()}});
                m_script.poll_words.erase(m_script.poll_words.begin());
                return;
            }
            // The counter is shared by the device codes rather than kept per code, so two sign-ins
            // polling at once use up the same pending answers.
            if (m_polls < m_script.pending_polls) {
                ++m_polls;
                reply_json(response, 400, {{"error", "authorization_pending"}});
                return;
            }
            // Resetting here makes the next sign-in wait through its pending polls again. It
            // happens before the outcome is checked, so a refused sign-in resets the count too.
            m_polls = 0;
            if (!m_script.poll_outcome.empty()) {
                reply_json(response, 400, {{"error", m_script.poll_outcome}});
                return;
            }
            index = player_of(request.get_param_value("device_code"));
        }
        if (index < 0) {
            reply_json(response, 400, {{"error", "invalid_grant"}});
            return;
        }
        // The serial makes each pair unique, so a refresh returns new text: "msaccess-0-1" may be
        // followed by "msaccess-0-2". Earlier refresh tokens keep working, since only their index
        // is read.
        auto serial = std::to_string(++m_serial);
        auto tag = std::to_string(index) + "-" + serial;
        reply_json(response, 200,
                   {{"access_token", issue("msaccess-" + tag)},
                    {"refresh_token", issue("msrefresh-" + tag)},
                    {"expires_in", 3600}});
    });

    server.Post("/user/authenticate", [this, log, issue](httplib::Request const& request, httplib::Response& response) {
        log(request);
        std::lock_guard lock(m_mutex);
        // With exceptions turned off, malformed JSON gives a discarded value, which becomes an
        // empty ticket and a 400.
        auto json = Json::parse(request.body, nullptr, false);
        std::string ticket = json.is_discarded() ? "" : json["Properties"].value("RpsTicket", "");
        if (!ticket.starts_with("d=msaccess-")) {
            reply_json(response, 400, Json::object());
            return;
        }
        // Skips the "d=" prefix, so "d=msaccess-1-4" gives player 1.
        int index = player_of(ticket.substr(2));
        // This token has no serial: the same player gets the same text each time, and
        // `issued_tokens()` then lists it more than once.
        reply_json(response, 200,
                   {{"Token", issue("xbluser-" + std::to_string(index) + "-t")},
                    {"DisplayClaims", {{"xui", {{{"uhs", "uhs" + std::to_string(index)}}}}}}});
    });

    server.Post("/xsts/authorize", [this, log, issue](httplib::Request const& request, httplib::Response& response) {
        log(request);
        std::lock_guard lock(m_mutex);
        if (m_script.xsts_xerr) {
            reply_json(response, 401, {{"XErr", *m_script.xsts_xerr}, {"Message", ""}});
            return;
        }
        auto json = Json::parse(request.body, nullptr, false);
        std::string user;
        // On a missing key, operator[] inserts null, which fails the array test; the emptiness
        // check has to come before element 0 is read.
        if (!json.is_discarded() && json["Properties"]["UserTokens"].is_array() &&
            !json["Properties"]["UserTokens"].empty() && json["Properties"]["UserTokens"][0].is_string()) {
            user = json["Properties"]["UserTokens"][0].get<std::string>();
        }
        int index = player_of(user);
        // An unreadable user token is not refused here. Index -1 travels on as "xsts--1-t" and
        // then "mctoken--1-...", until the profile request answers 401.
        reply_json(response, 200,
                   {{"Token", issue("xsts-" + std::to_string(index) + "-t")},
                    {"DisplayClaims",
                     {{"xui", {{{"uhs", "uhs" + std::to_string(index)}, {"xid", "253500000000000" + std::to_string(index)}}}}}}});
    });

    server.Post("/authentication/login_with_xbox",
                [this, log, issue](httplib::Request const& request, httplib::Response& response) {
                    log(request);
                    std::lock_guard lock(m_mutex);
                    if (m_script.login_status != 200) {
                        reply_json(response, m_script.login_status, Json::object());
                        return;
                    }
                    auto json = Json::parse(request.body, nullptr, false);
                    std::string identity = json.is_discarded() ? "" : json.value("identityToken", "");
                    // The XSTS token follows the semicolon, so an identity ending in ";xsts-0-t"
                    // gives player 0. Without a semicolon the index is -1.
                    auto semicolon = identity.find(';');
                    int index = semicolon == std::string::npos ? -1 : player_of(identity.substr(semicolon + 1));
                    Json answer = {{"access_token", issue("mctoken-" + std::to_string(index) + "-" +
                                                          std::to_string(++m_serial))}};
                    // An empty lifetime leaves `expires_in` out of the answer altogether, instead
                    // of sending null or zero.
                    if (m_script.minecraft_lifetime) {
                        answer["expires_in"] = *m_script.minecraft_lifetime;
                    }
                    reply_json(response, 200, answer);
                });

    server.Get("/minecraft/profile", [this, log](httplib::Request const& request, httplib::Response& response) {
        log(request);
        std::lock_guard lock(m_mutex);
        if (m_script.profile_status != 200) {
            reply_json(response, m_script.profile_status, Json::object());
            return;
        }
        auto bearer = request.get_header_value("Authorization");
        int index = bearer.starts_with("Bearer mctoken-") ? player_of(bearer.substr(7)) : -1;
        // The upper bound matters when a test shortens the player list after a token was issued;
        // the old index would otherwise read past the end.
        if (index < 0 || index >= static_cast<int>(m_script.players.size())) {
            reply_json(response, 401, Json::object());
            return;
        }
        auto const& player = m_script.players[static_cast<std::size_t>(index)];
        // The inactive skin comes first, so a client that takes the first entry without checking
        // `state` ends up with the old URL.
        reply_json(response, 200,
                   {{"id", player.id},
                    {"name", player.name},
                    {"skins",
                     {{{"state", "INACTIVE"}, {"url", "https://textures.test/old"}, {"variant", "CLASSIC"}},
                      {{"state", "ACTIVE"}, {"url", "https://textures.test/skin"}, {"variant", "SLIM"}}}},
                    {"capes", Json::array()}});
    });

    server.Get("/entitlements/mcstore", [this, log](httplib::Request const& request, httplib::Response& response) {
        log(request);
        std::lock_guard lock(m_mutex);
        // Ownership is one switch for the whole script; the bearer token is logged but not
        // checked.
        reply_json(response, 200,
                   {{"items", m_script.owns_game ? Json::array({{{"name", "game_minecraft"}}}) : Json::array()}});
    });

    server.Post("/session/minecraft/join", [this, log](httplib::Request const& request, httplib::Response& response) {
        log(request);
        std::lock_guard lock(m_mutex);
        // Answers with a bare status and does not examine the join, so a test checks the body and
        // token through `requests()`.
        response.status = m_script.join_status;
    });
}

// Members are destroyed in reverse order of declaration, so `m_server` goes first, while the
// mutex, script and logs its handlers use still exist. Keep it declared last.
FakeServices::~FakeServices() = default;

std::string FakeServices::base_url() const {
    return m_server->base_url();
}

void FakeServices::point_environment_here(ScopedEnv& env) const {
    // One base URL can stand for five services because the handlers' paths do not overlap.
    for (char const* name : {"MSA_AUTHORITY", "XBOX_USER_AUTH", "XBOX_XSTS", "MINECRAFT_SERVICES", "MOJANG_SESSION"}) {
        env.set(std::string("VARNETH_ENDPOINT_") + name, base_url());
    }
    trust_test_ca(env);
}

std::vector<FakeRequest> FakeServices::requests() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can go through it while server threads
    // append more requests.
    return m_requests;
}

std::vector<std::string> FakeServices::issued_tokens() const {
    std::lock_guard lock(m_mutex);
    return m_tokens;
}

}  // namespace varneth::testing
