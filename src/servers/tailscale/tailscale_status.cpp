/*
 * Finds the `tailscale` program, runs its status command and reduces the JSON it prints to one of
 * four states; the API token's place in the secret store is handled here too. A check flows from
 * the search to the run to the reader, and each step can end it early with a state of its own. The
 * reader works on parsed JSON alone, so it can be used without running a program. Missing or
 * wrongly typed fields become empty values, not errors.
 */
#include "servers/tailscale/tailscale_status.hpp"

#include <cstdlib>
#include <system_error>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "services/account/secret_store.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::tailscale {

namespace fs = std::filesystem;

namespace {

// Gives an empty string as soon as a level is missing or has the wrong type: for "Self" and "ID",
// {"Self":{"ID":"n1"}} gives "n1" and {"Self":{"ID":5}} gives "".
std::string text_at(nlohmann::json const& value, char const* outer, char const* inner) {
    if (!value.is_object()) return {};
    auto first = value.find(outer);
    if (first == value.end() || !first->is_object()) return {};
    auto second = first->find(inner);
    return second != first->end() && second->is_string() ? second->get<std::string>() : std::string();
}

}  // namespace

std::optional<fs::path> find_tailscale() {
    if (auto chosen = base::env_raw("VARNETH_LAUNCHER_TAILSCALE")) {
        if (base::is_regular_file_at(*chosen)) return fs::path(*chosen);
        return std::nullopt;
    }
    // The order decides which program wins: PATH folders first, then the fixed places, which still
    // work when PATH leaves them out. A directory named `tailscale` is passed over.
    std::vector<fs::path> candidates;
    for (auto const& folder : base::path_folders()) candidates.push_back(folder / "tailscale");
    for (auto const* fixed : {"/usr/bin/tailscale", "/usr/local/bin/tailscale", "/run/current-system/sw/bin/tailscale"}) {
        candidates.emplace_back(fixed);
    }
    for (auto const& candidate : candidates) {
        if (base::is_regular_file_at(candidate)) return candidate;
    }
    return std::nullopt;
}

TailscaleStatus tailscale_status(std::optional<fs::path> const& program) {
    if (!program) return NotInstalled{};
    auto run = base::run_capture_within({.program = *program, .args = {"status", "--json"}},
                                        std::chrono::seconds(10), FailureText::ReasonOnly);
    // Two layers are unwrapped: the outer one fails when the program could not be run, the inner
    // one is empty when the time ran out.
    if (!run) return Problem{run.error()};
    if (!*run) return Problem{"Tailscale didn't answer within 10 seconds."};
    // The exit status is not consulted: output that parses as JSON is read even if the program
    // reported failure, and stderr matters only when stdout does not parse.
    auto answer = nlohmann::json::parse((*run)->stdout_text, nullptr, false);
    if (!answer.is_discarded()) return read_tailscale_status(answer);
    auto errors = base::utf8_lossy((*run)->stderr_text);
    std::string_view rest(errors);
    // Takes the first line of stderr that is not blank, trimmed. Without a newline `end` is npos,
    // so `substr` yields the whole rest and the loop stops after it.
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = base::trim_white_space(rest.substr(0, end));
        if (!line.empty()) return Problem{std::string(line)};
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return Problem{""};
}

TailscaleStatus read_tailscale_status(nlohmann::json const& answer) {
    std::string state;
    // The key is checked before it is read because `[]` on a const JSON object must not be given a
    // missing key.
    if (answer.is_object() && answer.contains("BackendState") && answer["BackendState"].is_string()) {
        state = answer["BackendState"].get<std::string>();
    }
    if (state == "Running") {
        Running running{.id = text_at(answer, "Self", "ID"),
                        .host_name = text_at(answer, "Self", "HostName"),
                        .dns_name = text_at(answer, "Self", "DNSName"),
                        .tailnet = text_at(answer, "CurrentTailnet", "Name")};
        while (running.dns_name.ends_with('.')) running.dns_name.pop_back();
        // A missing "Self" becomes a null value, which fails the object test below and leaves the
        // address list empty. The reference keeps that temporary alive.
        auto const& self = answer.contains("Self") ? answer["Self"] : nlohmann::json();
        if (self.is_object() && self.contains("TailscaleIPs") && self["TailscaleIPs"].is_array()) {
            for (auto const& ip : self["TailscaleIPs"]) {
                if (ip.is_string()) running.ips.push_back(ip.get<std::string>());
            }
        }
        auto const& tailnet = answer.contains("CurrentTailnet") ? answer["CurrentTailnet"] : nlohmann::json();
        running.magic_dns = tailnet.is_object() && tailnet.contains("MagicDNSEnabled") &&
                            tailnet["MagicDNSEnabled"].is_boolean() && tailnet["MagicDNSEnabled"].get<bool>();
        return running;
    }
    if (state == "NeedsLogin" || state == "NeedsMachineAuth" || state == "NoState") {
        NeedsLogin login;
        if (answer.contains("AuthURL") && answer["AuthURL"].is_string()) {
            auto url = answer["AuthURL"].get<std::string>();
            // Only an https link is passed on; with any other the user still sees that a login is
            // needed, but without a link.
            if (url.starts_with("https://")) login.url = url;
        }
        return login;
    }
    if (state == "Stopped") return Problem{std::string(i18n::tr("Tailscale is switched off."))};
    // States not handled above land here in lower case, so "Starting" reads "Tailscale is
    // starting."
    return Problem{i18n::tr_with("Tailscale is {state}.", {{"state", base::ascii_lower(state)}})};
}

TailscaleStatus tailscale_check() {
    return tailscale_status(find_tailscale());
}

std::string tailscale_hint() {
    // The command is typed as it stands, $USER left for the user's shell: only the
    // sentence around it is translated.
    return i18n::tr_with("Run `{command}` in a terminal and open the link it prints.",
                         {{"command", "sudo tailscale up --operator=$USER"}});
}

std::optional<std::string> saved_api_token() {
    auto token = account::secret_store().load(k_api_token_key);
    if (!token) return std::nullopt;
    return *token;
}

Result<bool> save_api_token(std::string const& token) {
    auto& store = account::secret_store();
    // A failed store returns its error here, so `false` from this function means only that the
    // token was kept but will not last.
    TRY(store.store(k_api_token_key, std::string(base::trim_white_space(token))));
    return store.is_persistent();
}

Result<void> forget_api_token() {
    return account::secret_store().delete_secret(k_api_token_key);
}

}  // namespace varneth::tailscale
