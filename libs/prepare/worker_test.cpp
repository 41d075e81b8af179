/*
 * Runs ExporterWorker against a real JVM whose small Java program answers, exits, hangs, crashes
 * or prints a lot depending on the exporter name it is sent. The program is compiled once for the
 * suite, while each test has its own temporary folder for the worker's log and the step log. Most
 * expectations compare the whole error message, so a change of wording in the worker shows up
 * here. The last test checks telling_tail on plain text and needs no JVM.
 */
#include "prepare/worker.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::prepare {
namespace {

// A fixed path: the fixture tests need a Java 17 JDK installed in this place.
java::Jdk real_jdk() {
    fs::path home = "/usr/lib/jvm/java-17-openjdk-amd64";
    return java::Jdk(home / "bin/javac", home / "bin/java");
}

// The stand-in PrepareWorker, compiled once for all tests of this file by javac 17.
class ExporterWorkerTest : public ::testing::Test {
protected:
    // Runs before any fixture object exists, which is why the class folder is a static pointer and
    // not a member.
    static void SetUpTestSuite() {
        s_classes = new fs::path(testing::make_temp_folder("prepare-worker-classes"));
        auto log_path = *s_classes / "javac.log";
        base::UniqueFd log(::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        auto source = testing::source_folder() / "libs/prepare/fixtures/PrepareWorker.java";
        auto compiled = real_jdk().javac(17, {"-d", s_classes->string(), source.string()}, log.get());
        ASSERT_TRUE(compiled.has_value()) << compiled.error() << "\n" << *base::read_whole_file(log_path);
    }
    static void TearDownTestSuite() {
        // With an error code remove_all reports a failed cleanup instead of throwing, and the
        // tests' result does not depend on it.
        std::error_code ignored;
        fs::remove_all(*s_classes, ignored);
        delete s_classes;
    }

    std::unique_ptr<ExporterWorker> start(WorkerLimits limits = {}) {
        // The kind "server" gives the log the name that worker_log() expects, so the two must
        // change together. Java ignores class path entries that do not exist, so /none.jar does no
        // harm.
        auto worker = ExporterWorker::start(real_jdk(), root.path(), "server", *s_classes, "/none.jar", limits);
        EXPECT_TRUE(worker.has_value()) << worker.error();
        return std::move(*worker);
    }

    fs::path step_log() const { return root.path() / "step.log"; }
    fs::path worker_log() const { return root.path() / "server-worker.log"; }

    static fs::path* s_classes;
    // Outlives the worker, which is local to a test body, so the JVM has ended before its folder's
    // owner is destroyed.
    testing::TempRoot root;
};

fs::path* ExporterWorkerTest::s_classes = nullptr;

TEST_F(ExporterWorkerTest, AnswersSuccessFailureAndBrokenReplies) {
    // A JVM that answers with no JSON still runs: the diagnosis waits this long for it.
    auto worker = start({.diagnosis = std::chrono::milliseconds(100)});
    EXPECT_TRUE(worker->request("Ok", {"a", "b"}, step_log()).has_value());
    EXPECT_EQ(worker->request("Null", {}, step_log()).error(), "Exporter Null failed: null");
    // The same JVM answers again after a failed exporter, which shows that the failure did not
    // stop it.
    EXPECT_TRUE(worker->request("Ok", {}, step_log()).has_value());
    auto broken = worker->request("NotJson", {}, step_log()).error();
    EXPECT_EQ(broken, "Exporter JVM stopped before NotJson finished (still running, so it was stopped): not json; "
                      "its log: " + worker_log().string());
    EXPECT_NE(base::read_whole_file(step_log())->find("\nIt printed:\nnot json\nIts log is empty.\n"),
              std::string::npos);
}

TEST_F(ExporterWorkerTest, AJvmThatExitsIsSummedUpFromItsLog) {
    auto worker = start();
    EXPECT_EQ(worker->request("Boom", {}, step_log()).error(),
              "Exporter JVM stopped before Boom finished (exit status: 3): boom; its log: " + worker_log().string());
    // Compares just the first 41 characters, up to and including the opening bracket; the status
    // after it is left open for a JVM that has already ended.
    EXPECT_EQ(worker->request("Ok", {}, step_log()).error().substr(0, 41), "Exporter JVM stopped before Ok finished (");
}

TEST_F(ExporterWorkerTest, AHangIsStoppedAtTheLimit) {
    // The JVM sleeps for ten minutes: whatever this limit, it is the one reached.
    auto worker = start({.request = std::chrono::milliseconds(200)});
    auto text = worker->request("Hang", {}, step_log()).error();
    // Signal 9 in the status shows that the worker killed the JVM, rather than the JVM ending by
    // itself.
    EXPECT_TRUE(text.starts_with("Exporter JVM took over an hour on Hang and was stopped (signal: 9 (SIGKILL))"))
        << text;
}

TEST_F(ExporterWorkerTest, ACrashBannerNamesTheCrashReport) {
    // A report under another process number, which must not be taken for this JVM's own.
    root.write("hs_err_pid1.log", "old");
    auto worker = start();
    auto text = worker->request("Crash", {}, step_log()).error();
    auto report = root.path() / fmt::format("hs_err_pid{}.log", worker->pid());
    // The summary is the banner's SIGSEGV line without its # signs, not the lines around it.
    EXPECT_EQ(text, "Exporter JVM stopped before Crash finished (exit status: 134): SIGSEGV (0xb) at pc=0x00007f, "
                    "pid=" + std::to_string(worker->pid()) + "; its log: " + worker_log().string() +
                        "; Java's crash report: " + report.string());
}

TEST_F(ExporterWorkerTest, KeepsTheLast64LinesOfABrokenJvm) {
    auto worker = start();
    auto text = worker->request("Many", {}, step_log()).error();
    EXPECT_EQ(text, "Exporter JVM stopped before Many finished (exit status: 1): line 7; its log: " +
                        worker_log().string());
    auto step = *base::read_whole_file(step_log());
    EXPECT_NE(step.find("It printed:\nline 59\n"), std::string::npos);
    EXPECT_EQ(step.find("line 58"), std::string::npos);
}

TEST(TellingTail, LeavesOutStackFramesAndBlankLines) {
    std::string text = "#\nfirst\n\tat a.B.c(B.java:1)\n  ... 3 more\n\r\n";
    for (int i = 0; i < 12; ++i) {
        text += "l" + std::to_string(i) + "\r\n";
    }
    // "first" passes the filter but is the 13th telling line from the end, so the limit of 12
    // drops it.
    EXPECT_EQ(telling_tail(text), "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\nl11");
    EXPECT_EQ(telling_tail("a\n  at x\n"), "a");
}

}  // namespace
}  // namespace varneth::prepare
