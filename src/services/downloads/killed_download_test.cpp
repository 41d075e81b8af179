// A download process killed with SIGKILL half-way, then run again: files finished
// before the kill are not fetched again, and no file under its final name is ever
// wrong. The download runs in a helper process, since the network thread does not
// survive a fork of the test process.
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::downloads {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct ServedFile {
    std::string name;
    std::string bytes;
};

// Bytes of one file, different for every name.
std::string bytes_of(std::string const& name, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(name[i % name.size()] + (i / 97) % 31);
    }
    return bytes;
}

std::vector<fs::path> part_files_under(fs::path const& folder) {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (auto const& entry : fs::recursive_directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().starts_with(".varneth-download-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(KilledDownload, ResumesWithoutFetchingFinishedFilesAgain) {
    testing::TempRoot root;
    for (char const* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"}) {
        root.env().unset(name);
    }
    // Two files at a time; files from 64 KiB on come in byte ranges.
    root.env().set("VARNETH_DOWNLOAD_FILES", "2");
    root.env().set("VARNETH_DOWNLOAD_THRESHOLD", "65536");
    root.env().set("VARNETH_DOWNLOAD_MINIMUM_SEGMENT", "16384");
    root.env().set("VARNETH_DOWNLOAD_SEGMENTS", "2");

    std::vector<ServedFile> files;
    for (int i = 0; i < 12; ++i) {
        std::string name = "file-" + std::to_string(i);
        // Every fourth file is large enough to be fetched in ranges.
        files.push_back({name, bytes_of(name, i % 4 == 3 ? 131'072 : 49'152)});
    }

    auto server = testing::LoopbackServer::http();
    std::atomic<bool> slow{true};
    std::mutex mutex;
    std::map<std::string, int> requests;
    for (ServedFile const& file : files) {
        server->server().Get("/" + file.name, [&, file](httplib::Request const& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex);
                ++requests[request.path];
            }
            response.set_header("ETag", "\"" + file.name + "\"");
            // Slowly while the first run goes: 4 KiB every 10 ms.
            response.set_content_provider(
                file.bytes.size(), "application/octet-stream",
                [&, file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::size_t count = std::min<std::size_t>(length, 4096);
                    if (slow) {
                        std::this_thread::sleep_for(10ms);
                    }
                    return sink.write(file.bytes.data() + offset, count);
                });
        });
    }
    auto requests_of = [&](std::string const& name) {
        std::lock_guard lock(mutex);
        return requests["/" + name];
    };

    fs::path folder = root.path() / "game";
    std::string list;
    for (ServedFile const& file : files) {
        list += fmt::format("{}\t{}\t{}/{}\t{}\n", file.bytes.size(), base::digest_hex(base::DigestKind::Sha1, file.bytes),
                            server->base_url(), file.name, (folder / file.name).string());
    }
    fs::path list_path = root.write("list.tsv", list);
    base::ChildSpec helper{.program = testing::built_program("downloads_test_helper"), .args = {list_path.string()}, .stdout_ = base::Stdio::Null};

    // Whether every file under its final name is the right one.
    auto final_files_are_right = [&](std::vector<std::string>& present) {
        present.clear();
        for (ServedFile const& file : files) {
            auto bytes = base::read_file_if_exists(folder / file.name).value();
            if (!bytes) {
                continue;
            }
            if (*bytes != file.bytes) {
                ADD_FAILURE() << file.name << " is under its final name with wrong bytes";
                return false;
            }
            present.push_back(file.name);
        }
        return true;
    };

    base::Child first = base::spawn(helper).value();
    // Kill once some files are in place and others are part-way.
    std::vector<std::string> present;
    bool ready = false;
    for (int i = 0; i < 6000 && !ready; ++i) {
        std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(final_files_are_right(present));
        bool part_way = false;
        for (fs::path const& part : part_files_under(folder)) {
            std::error_code ignored;
            part_way = part_way || fs::file_size(part, ignored) > 0;
        }
        ready = present.size() >= 3 && part_way;
        ASSERT_FALSE(first.try_wait().value()) << "the download ended before it could be killed";
    }
    ASSERT_TRUE(ready) << "no file arrived in time";
    first.kill_group(SIGKILL);
    EXPECT_EQ(first.wait().value().signal, SIGKILL);
    ASSERT_TRUE(final_files_are_right(present));
    ASSERT_LT(present.size(), files.size());
    EXPECT_FALSE(part_files_under(folder).empty());
    std::map<std::string, int> before;
    for (ServedFile const& file : files) {
        before[file.name] = requests_of(file.name);
    }

    slow = false;
    base::Child second = base::spawn(helper).value();
    EXPECT_TRUE(second.wait().value().succeeded());
    std::vector<std::string> finished;
    ASSERT_TRUE(final_files_are_right(finished));
    EXPECT_EQ(finished.size(), files.size());
    for (std::string const& name : present) {
        SCOPED_TRACE(name);
        EXPECT_EQ(requests_of(name), before[name]);
    }
    for (ServedFile const& file : files) {
        if (std::find(present.begin(), present.end(), file.name) == present.end()) {
            SCOPED_TRACE(file.name);
            EXPECT_GT(requests_of(file.name), before[file.name]);
        }
    }
    // The killed process's part files were swept by the second run.
    EXPECT_EQ(part_files_under(folder), std::vector<fs::path>{});
}

}  // namespace
}  // namespace varneth::downloads
