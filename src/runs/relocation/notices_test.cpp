// The notices after a move, read from what the move's child handed over.
#include "runs/relocation/notices.hpp"

#include "support/move_fixture.hpp"

namespace varneth::relocation {
namespace {

// Every row is run through both notices, and no row expects both at once, so each also checks that
// the other notice stays empty.
TEST_F(MoveTest, NoticesAfterAMove) {
    // Held in a variable, this pattern is not a compile-time constant, which is why its uses go
    // through fmt::runtime.
    std::string const done = "Data moved. Old folders still use disk space: {}. Verify your worlds and instances "
                             "before removing them yourself.";
    struct Case {
        char const* name;
        // These four are the inputs; the two optionals after them are the expected results. An
        // empty optional input means unset, which differs from the "" of the "empty backup" row.
        std::optional<std::string> problem, error, backup, kept;
        std::optional<std::string> error_notice, done_notice;
    } const cases[] = {
        {"nothing", {}, {}, {}, {}, {}, {}},
        {"failed move", {}, "disk full", {}, {}, "Data move failed: disk full", {}},
        {"problem wins", "Data folder /x is missing", "disk full", {}, {},
         "Could not open the data folder: Data folder /x is missing", {}},
        {"empty backup", {}, {}, "", "kept", {}, {}},
        {"kept without backup", {}, {}, {}, "kept", {}, {}},
        {"moved", {}, {}, "/a\n/b\n/a", {}, {}, fmt::format(fmt::runtime(done), "/a\n/b\n/a")},
        {"moved and kept", {}, {}, "/a", "Varneth left x", {}, fmt::format(fmt::runtime(done), "/a") + " Varneth left x."},
        {"not UTF-8", {}, {}, "/a\xff", {}, {}, fmt::format(fmt::runtime(done), "/a\xef\xbf\xbd")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every pass, even to an empty optional, so that the problem from the "problem
        // wins" row cannot hide the results of later rows.
        data_location::set_data_location_problem(c.problem);
        for (auto const& [name, value] : {std::pair{"VARNETH_RELOCATION_ERROR", c.error},
                                          std::pair{"VARNETH_RELOCATION_BACKUP", c.backup},
                                          std::pair{"VARNETH_RELOCATION_KEPT", c.kept}}) {
            if (value) {
                root.env().set(name, *value);
            } else {
                // The environment outlives a pass, so a value left from an earlier row has to be
                // removed when this row has none.
                root.env().unset(name);
            }
        }
        EXPECT_EQ(relocation_failure_notice(), c.error_notice);
        EXPECT_EQ(relocation_success_notice(), c.done_notice);
    }
}

}  // namespace
}  // namespace varneth::relocation
