// The telemetry service: where it is, sending the outbox in compressed batches, asking
// it to delete what was sent under an install ID, and the count of people playing now.
// The upload keeps its rhythm in `upload.json`: eight batches a day and a back-off
// after failures (60 s doubling up to a day) that survives restarts.
// Guarantees: a batch's files are deleted only after the service took or refused it
// for good; reports never go over plain http elsewhere than this computer, nor to the
// built-in service when the user named another that was refused. The whole upload
// holds the outbox's lock.
// Thread rule: every call blocks its thread for at most its time limit (10 s per
// request, 5 s for the live count); never call it from the window's thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "game/telemetry/outbox.hpp"

namespace varneth::telemetry {

// The base address without trailing "/", or none when sending is off
// (VARNETH_TELEMETRY_URL "0", "off" or "none"). Any other value is the address, also one
// that is not https or http on this computer; no request is ever sent to such a one:
// each fails as a request without an answer.
std::optional<std::string> telemetry_endpoint();
// Why VARNETH_TELEMETRY_URL's address is never sent to, when it is not.
std::optional<std::string> telemetry_endpoint_refusal();

struct UploadState {
    std::uint32_t day = 0;
    std::uint32_t batches = 0;
    std::uint32_t failures = 0;
    std::uint64_t retry_at = 0;
    bool operator==(UploadState const&) const = default;
};

std::filesystem::path upload_state_path(std::filesystem::path const& data_folder);
UploadState read_upload_state(std::filesystem::path const& data_folder);
void save_upload_state(UploadState const& state, std::filesystem::path const& data_folder);

struct Nothing {};
struct Later {};
struct Sent {
    std::uint64_t items = 0;
    std::uint64_t batches = 0;
};
struct Failed {
    std::string message;
};
using SendOutcome = std::variant<Nothing, Later, Sent, Failed>;

// "Nothing", "Later", "Sent { items: N, batches: M }" or `Failed("…")` with the reason
// quoted and escaped, always one line.
std::string outcome_words(SendOutcome const& outcome);

std::vector<std::vector<WaitingItem const*>> form_batches(std::vector<WaitingItem> const& items);

SendOutcome upload_waiting(std::filesystem::path const& data_folder, std::string const& endpoint,
                       std::uint64_t now = seconds_now());

Result<void> request_deletion(std::string const& endpoint, std::string const& install_id);

struct LiveCount {
    std::map<std::string, std::uint64_t> versions;
    std::uint64_t playing = 0;
    std::uint64_t lan = 0;
    std::map<std::string, std::uint64_t> platforms;
};

Result<LiveCount> fetch_live_count(std::string const& endpoint);

}  // namespace varneth::telemetry
