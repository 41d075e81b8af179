#include "port_pack/port_records.hpp"

#include <gtest/gtest.h>

#include "support/readable_cases.hpp"

namespace varneth::port_pack {
namespace {

TEST(PortRecords, PortStatus) {
    EXPECT_EQ(read_port_status(R"("not-yet")").value(), PortStatus::NotYet);
    EXPECT_FALSE(read_port_status(R"("not_yet")"));
}

TEST(PortRecords, Report) {
    testing::expect_readable(read_report, {
        {R"({})", false},
        {R"({"files": {"a": {"state": "Available", "detail": ""}}})", false},
        {R"({"files": {"a": {"state": {"failed": null}, "detail": ""}}})", true},
        {R"({"files": {"a": {"state": "missing"}}})", false},
        {R"({"files": {"a": ["conflict", "x"]}})", true},
    });
    auto report = read_report(R"({"files": {"b": {"state": "missing", "detail": "1"},
        "b": {"state": "unsupported", "detail": "2"}, "Z": ["available", ""]}})").value();
    EXPECT_EQ(report.files.at("b"), (Outcome{OutcomeState::Unsupported, "2"}));
    EXPECT_EQ(write_report(report), R"({
  "files": {
    "Z": {
      "state": "available",
      "detail": ""
    },
    "b": {
      "state": "unsupported",
      "detail": "2"
    }
  }
})");
    EXPECT_EQ(write_report(Report{}), "{\n  \"files\": {}\n}");
    EXPECT_TRUE(read_report(R"({"files": {}})")->files.empty());
}

}  // namespace
}  // namespace varneth::port_pack
