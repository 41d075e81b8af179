// The window's sign-in and account jobs. Each job runs on a detached thread that owns
// a share of the token store, so a job that outlives the window still has its store.
#include "window/root/launcher/accounts.hpp"

#include <algorithm>
#include <bit>

#include "services/account/accounts.hpp"
#include "services/account/operations.hpp"
#include "services/account/token_store.hpp"
#include "services/microsoft/sign_in.hpp"
#include "services/i18n/i18n.hpp"
#include "game/instances/store.hpp"
#include "services/desktop/private_browser.hpp"
#include "window/scenery/art/art.hpp"
#include "ui/display_list.hpp"
#include "window/root/launcher/threads.hpp"

namespace varneth::launcher {

namespace {

// The process's token store, opened on its first use: that is a job's thread, never
// the window's, since opening may wait for the keychain.
class ProcessTokenStore final : public account::KeychainBackend {
public:
    Result<std::optional<std::string>> load(std::string const& key) override { return real().load(key); }
    Result<void> store(std::string const& key, std::string const& secret) override { return real().store(key, secret); }
    Result<void> delete_secret(std::string const& key) override { return real().delete_secret(key); }
    bool is_persistent() const override { return real().is_persistent(); }
    std::optional<std::filesystem::path> operation_lock_path() const override { return real().operation_lock_path(); }
    std::mutex& operation_mutex() override { return real().operation_mutex(); }

private:
    static account::KeychainBackend& real() { return *account::token_store().store; }
};

void reload_accounts(AccountParts const& parts) { parts.shared.accounts = account::load_accounts(); }

}  // namespace

AccountRoad account_road(AccountParts const& parts) {
    auto& store = parts.store;
    if (!store) store = std::make_shared<ProcessTokenStore>();
    auto services = parts.sign_in_services ? parts.sign_in_services() : account::default_sign_in_services();
    return {parts.page.messages, store, std::move(services), parts.page.redraw};
}

void let_go(SignInJob job) {
    if (!job) return;
    account::account_worker_done(*job);
    auto gone = spawn_detached([job = std::move(job)]() mutable { job.reset(); });
    // Without a thread the handle is dropped here, which waits for the worker.
    (void)gone;
}

void start_account_worker(AccountParts const& parts, std::optional<account::records::Account> const& account) {
    parts.work.cancel_sign_in();
    // The Code content chooses its buttons by the private-window browser: found now,
    // off the window's thread, it is ready by the time a code arrives.
    best_effort(spawn_detached([] { (void)desktop::private_window_browser(); }));
    auto road = account_road(parts);
    SignInJob worker = account ? account::spawn_account_worker_for(*account, *road.store, road.services)
                               : account::spawn_account_worker_all(*road.store, road.services);
    parts.work.begin_sign_in(std::move(worker), account);
    parts.page.redraw();
}

void request_sign_in(AccountParts const& parts) {
    parts.first_run.sign_in_gate_open = true;
    if (!can_sign_in()) return;
    if (!(parts.work.has_worker() && account_jobs::sign_in_running(parts.work.sign_in()))) start_account_worker(parts, std::nullopt);
}

bool can_sign_in() { return microsoft::microsoft_client_id().has_value(); }

bool poll_sign_in(AccountParts const& parts) {
    auto polled = parts.work.poll();
    if (polled == account_jobs::SignInPolled::SignedIn) {
        reload_accounts(parts);
        refresh_account_profiles(parts.work, parts.shared.accounts, account_road(parts), parts.page.now(), false);
        parts.shared.signed_in = true;
        parts.play_signed_in();
        parts.first_run.sign_in_gate_open = false;
        if (!parts.first_run.start_gate_done) {
            parts.first_run.start_gate_done = true;
            parts.shared.instances = instances::all_instances();
        }
        parts.refresh_profile_heads();
    }
    return polled != account_jobs::SignInPolled::Same;
}

namespace {

// Starts the body on a thread of its own; without one the job ends at once with the
// reason as its check, so the row does not stay busy.
template <class Body>
void run_account_job(account_jobs::AccountJobs& work, AccountRoad const& road, std::string const& uuid, std::uint64_t seq,
                     Body body) {
    auto started = spawn_detached([sender = road.sender, store = road.store, services = road.services, uuid, seq, body] {
        body(sender, *store, services, uuid, seq);
    });
    if (!started) work.job_not_started(uuid, started.error());
}

void send_step(MessageSender const& sender, std::string const& uuid, std::uint64_t seq, SignInStep step) {
    sender.send(AccountJobStep{uuid, seq, step});
}

}  // namespace

void refresh_account_profiles(account_jobs::AccountJobs& work, account::records::Accounts const& accounts,
                              AccountRoad const& road, std::chrono::steady_clock::time_point now, bool force) {
    work.mark_checked(now);
    for (auto const& entry : accounts.accounts) {
        auto seq = work.begin_job(entry.uuid);
        if (!seq) continue;
        run_account_job(work, road, entry.uuid, *seq,
                        [force](MessageSender const& sender, account::KeychainBackend& store,
                                account::SignInServices const& services, std::string const& uuid, std::uint64_t seq) {
                            send_step(sender, uuid, seq, SignInStep::ReadingKeychain);
                            auto status = account::with_account_operation(store, uuid, services);
                            if (force && status.state == account::AuthState::NeedsRefresh) {
                                send_step(sender, uuid, seq, SignInStep::RenewingMicrosoft);
                                auto renewed = account::refresh_account_now(store, uuid, services);
                                status = renewed ? *renewed : account::status_from_failure(renewed.error());
                            }
                            sender.send(AccountJobChecked{uuid, seq, account_check_of(status)});
                        });
    }
}

void refresh_account(AccountParts const& parts, std::string const& uuid, bool needs_sign_in) {
    if (needs_sign_in) {
        if (auto found = account::find_account_by_uuid(parts.shared.accounts, uuid)) start_account_worker(parts, *found);
        return;
    }
    auto seq = parts.work.begin_job(uuid);
    if (!seq) return;
    run_account_job(parts.work, account_road(parts), uuid, *seq,
                    [](MessageSender const& sender, account::KeychainBackend& store, account::SignInServices const& services,
                       std::string const& uuid, std::uint64_t seq) {
                        send_step(sender, uuid, seq, SignInStep::ReadingKeychain);
                        auto renewed = account::refresh_account_now(store, uuid, services);
                        auto status = renewed ? *renewed : account::status_from_failure(renewed.error());
                        sender.send(AccountJobChecked{uuid, seq, account_check_of(status)});
                    });
    parts.page.redraw();
}

void sign_out_account(account_jobs::AccountJobs& work, AccountRoad const& road, std::string const& uuid) {
    auto seq = work.begin_job(uuid);
    if (!seq) return;
    run_account_job(work, road, uuid, *seq,
                    [](MessageSender const& sender, account::KeychainBackend& store, account::SignInServices const& services,
                       std::string const& uuid, std::uint64_t seq) {
                        send_step(sender, uuid, seq, SignInStep::SigningOut);
                        auto accounts = account::load_accounts();
                        auto done = account::sign_out_account(accounts, store, uuid, services);
                        AccountsChanged changed{uuid, seq, std::nullopt, false};
                        if (!done) changed.error = done.error();
                        changed.signed_in = account::find_account(accounts).has_value();
                        sender.send(std::move(changed));
                    });
    road.redraw();
}

void play_offline(AccountParts const& parts) {
    auto accounts = account::load_accounts();
    accounts.selected.reset();
    if (auto saved = account::save_accounts(accounts); !saved) {
        parts.work.show(sign_in_state::Failed{i18n::tr_key("Couldn't save your accounts."), saved.error()});
    } else {
        parts.shared.accounts = std::move(accounts);
    }
    parts.page.redraw();
}

void select_account(AccountParts const& parts, std::string const& uuid) {
    auto accounts = account::load_accounts();
    // The one refusal of a choice is an account no longer in the list.
    if (!account::select_account(accounts, uuid)) {
        parts.work.show(sign_in_state::Failed{i18n::tr_key("That account isn't signed in.")});
    } else if (auto saved = account::save_accounts(accounts); !saved) {
        // The writer's account (a path and the system's words) stands under the player's sentence.
        parts.work.show(sign_in_state::Failed{i18n::tr_key("Couldn't save your accounts."), saved.error()});
    } else {
        parts.shared.accounts = std::move(accounts);
        parts.shared.signed_in = true;
    }
    parts.page.redraw();
}

void handle_account_message(AccountParts const& parts, AccountJobStep& message) {
    parts.work.job_step(message.account, message.request, message.step);
}

void handle_account_message(AccountParts const& parts, AccountJobChecked& message) {
    if (!parts.work.end_job(message.account, message.request)) return;
    // An account removed while its check ran keeps no answer.
    auto const& listed = parts.shared.accounts.accounts;
    if (std::none_of(listed.begin(), listed.end(), [&](auto const& entry) { return entry.uuid == message.account; })) {
        parts.work.forget_check(message.account);
        return;
    }
    // A usable session found for any saved account means the window is signed in.
    if (message.check.kind == AccountCheckKind::Ready) parts.shared.signed_in = true;
    parts.work.record_check(message.account, std::move(message.check));
    // The refresh may have stored a new name or skin: the rows and the heads show it now.
    auto stored = account::load_accounts();
    if (stored == parts.shared.accounts) return;
    parts.shared.accounts = std::move(stored);
    if (parts.page.start_workers) parts.refresh_profile_heads();
}

void handle_account_message(AccountParts const& parts, AccountsChanged& message) {
    if (!parts.work.end_job(message.account, message.request)) return;
    if (message.error) {
        parts.work.show(sign_in_state::Failed{i18n::tr_key("Couldn't sign out."), *message.error});
        return;
    }
    parts.work.forget_check(message.account);
    reload_accounts(parts);
    parts.shared.signed_in = message.signed_in;
}

std::shared_ptr<ui::ImageData const> account_face(HeadCache const& heads, std::optional<std::string> const& uuid, float size,
                                                  float scale) {
    if (!uuid) return nullptr;
    auto found = heads.find(*uuid);
    if (found == heads.end() || !found->second.head) return nullptr;
    auto const& entry = found->second;
    auto key = std::pair(std::bit_cast<std::uint32_t>(size), std::bit_cast<std::uint32_t>(scale));
    auto& picture = entry.pictures[key];
    // Eight pixels a side, each a square of an eighth of the tile, without smoothing.
    if (!picture) picture = scenery::art::sprite_image(*entry.head, 8, 8, size * 0.125f, scale);
    return picture;
}

}  // namespace varneth::launcher
