// Reading one invite of a device's invite list.
#include "servers/hosted_servers/device_invite.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace varneth::hosted_servers {
namespace {

// An empty `email` is expected as no value, while an empty `loginName` stays an empty text, so the
// two optionals treat "" differently. In the last case `accepted` is the text "yes" and reads as
// false, and the number 5 for `created` reads as an empty text.
TEST(DeviceInvite, LenientMembers) {
    struct Case {
        char const* json;
        DeviceInvite expected;
    };
    for (auto const& c : std::vector<Case>{
             {"{}", {"null", "", std::nullopt, "", false, std::nullopt}},
             {R"({"id":"i1","inviteUrl":"https://login/x","email":"","created":"2026-01-01","accepted":true,
                 "acceptedBy":{"loginName":""}})",
              {"\"i1\"", "https://login/x", std::nullopt, "2026-01-01", true, ""}},
             {R"({"id":17,"email":"a@b","accepted":"yes","acceptedBy":{"loginName":3},"created":5})",
              {"17", "", "a@b", "", false, std::nullopt}},
         }) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(read_device_invite(nlohmann::json::parse(c.json)), c.expected);
    }
}

}  // namespace
}  // namespace varneth::hosted_servers
