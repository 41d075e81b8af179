/*
 * Builds the error values that tell callers whether to ask again, start the file over or give up,
 * and computes how many queued items still wait. Failures of the HTTP client and of the system go
 * through the named constructors, so neither mapping asks for a restart or carries a server's
 * wait.
 */
#include "services/downloads/records.hpp"

#include "base/files.hpp"

namespace varneth::downloads {

DownloadError DownloadError::plain(std::string message) {
    return DownloadError{std::move(message), std::chrono::nanoseconds(0), false, false};
}

DownloadError DownloadError::retry(std::string message) {
    return DownloadError{std::move(message), std::chrono::nanoseconds(0), true, false};
}

DownloadError DownloadError::restarting(std::string message) {
    return DownloadError{std::move(message), std::chrono::nanoseconds(0), false, true};
}

DownloadError download_error_from_client(http::TransportFailure const& failure) {
    bool retryable = failure.kind == http::FailureKind::Connect || failure.kind == http::FailureKind::Timeout ||
                     failure.kind == http::FailureKind::Transfer;
    return retryable ? DownloadError::retry(failure.message) : DownloadError::plain(failure.message);
}

DownloadError download_error_from_io(int error_number) {
    return DownloadError::plain(base::system_error_text(error_number));
}

std::uint64_t pending_items(std::uint64_t queued, std::uint64_t active, std::uint64_t completed,
                            std::uint64_t failed) {
    // With 10 queued, 2 active, 5 completed and 1 failed, 8 are taken and 2 wait; if 11 were
    // taken, the result would be 0.
    std::uint64_t taken = active + completed + failed;
    return taken >= queued ? 0 : queued - taken;
}

std::uint64_t DownloadProgress::pending() const {
    return pending_items(queued.load(), active_files.load(), completed.load(), failed.load());
}

}  // namespace varneth::downloads
