// Puts one Artifact on disk, complete and verified, or fails with one DownloadError.
// A file appears under its final name only after its size and SHA-1 match, by one
// rename of a part file beside it; a failed or cancelled transfer leaves the
// destination as it was and removes its part file. A file streamed whole is checked
// from its bytes as they were stored in the part file; a file fetched in ranges, or
// whose stream did not store it in order, is read back from the part file. A destination that already holds
// the right file is not fetched again, which is how a new run goes on where the last
// one stopped. Large files are fetched as parallel byte ranges when a one-byte probe
// shows the server serves ranges faithfully; otherwise as one stream.
// Part files are ".varneth-download-{pid}-{random hex}.part"; the first transfer into
// a folder removes those of launcher processes that no longer run.
// Thread rule: plain threads; see the lock order in context.hpp.
#pragma once

#include <cstdint>
#include <filesystem>

#include "services/downloads/context.hpp"
#include "services/downloads/request.hpp"

namespace varneth::downloads {

Outcome<> transfer_artifact(DownloadContext const& context, Artifact const& artifact, StopFlags const& stop);

// True when the file exists, has the artifact's size (when given) and its SHA-1
// (compared without regard to case).
Outcome<bool> artifact_matches(Artifact const& artifact, fs::path const& path, std::uint64_t chunk_size);

// Removes the part files of launcher processes that no longer run; ignores failures.
void sweep_stale_part_files(fs::path const& folder);

struct SegmentPlan {
    std::uint64_t segment_length = 0;
    std::uint64_t segment_count = 0;
};

// About four ranges per range allowed at once, none below the minimum segment.
SegmentPlan segment_plan(std::uint64_t size, DownloadSettings const& settings);

// Removes its part file when dropped, unless the file took its final name first.
class PartFileGuard {
public:
    explicit PartFileGuard(fs::path path) : m_path(std::move(path)) {}
    PartFileGuard(PartFileGuard const&) = delete;
    PartFileGuard& operator=(PartFileGuard const&) = delete;
    ~PartFileGuard();
    // The part file was renamed: nothing is left under its name to remove.
    void release() { m_path.clear(); }

private:
    fs::path m_path;
};

}  // namespace varneth::downloads
