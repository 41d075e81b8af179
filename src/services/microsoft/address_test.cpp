// The sign-in client's address order and the account phase words.
#include "services/microsoft/address.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>

#include "services/microsoft/sign_in.hpp"

namespace varneth::microsoft {
namespace {

// Builds an address without a resolver. A colon occurs only in the IPv6 texts, so it picks the
// family. Writing sin_family or sin6_family through the cast is what family() later reads as
// ss_family, and the port stays zero.
SocketAddress address(char const* text) {
    SocketAddress result;
    if (std::strchr(text, ':')) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
        v6->sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &v6->sin6_addr);
        result.length = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&result.storage);
        v4->sin_family = AF_INET;
        inet_pton(AF_INET, text, &v4->sin_addr);
        result.length = sizeof(sockaddr_in);
    }
    return result;
}

// Turns the addresses into text, so they can be compared with the expected rows and a mismatch
// prints readably.
std::vector<std::string> numeric(std::vector<SocketAddress> const& addresses) {
    std::vector<std::string> texts;
    for (auto const& a : addresses) {
        texts.push_back(a.numeric());
    }
    return texts;
}

// The rows cover a leading IPv6 family, a second family that is longer and so fills the end, a
// single family that must keep its order rather than be sorted, and an empty list.
TEST(InterleaveAddressFamilies, AlternatesFromTheFirstFamily) {
    struct Case {
        std::vector<char const*> given;
        std::vector<std::string> expected;
    } cases[] = {
        {{"::a", "::b", "10.0.0.1"}, {"::a", "10.0.0.1", "::b"}},
        {{"10.0.0.1", "10.0.0.2", "::a", "::b", "::c"}, {"10.0.0.1", "::a", "10.0.0.2", "::b", "::c"}},
        {{"10.0.0.3", "10.0.0.1", "10.0.0.2"}, {"10.0.0.3", "10.0.0.1", "10.0.0.2"}},
        {{}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.expected));
        std::vector<SocketAddress> given;
        for (auto const* text : c.given) {
            given.push_back(address(text));
        }
        EXPECT_EQ(numeric(interleave_address_families(given)), c.expected);
    }
}

// Numeric hosts need no name server, so this passes offline. The entries show an explicit port,
// the 443 that https implies, the path being dropped and the brackets kept around IPv6.
TEST(ResolveSignInAddress, NumericAddressesAndEntries) {
    EXPECT_EQ(numeric(resolve_sign_in_address("127.0.0.1:443").value()), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(resolve_entry_for_url("https://127.0.0.1:8443/oauth2").value(), "127.0.0.1:8443:127.0.0.1");
    EXPECT_EQ(resolve_entry_for_url("https://[::1]/x").value(), "[::1]:443:[::1]");
    // Without a colon the text is refused before the resolver is asked.
    EXPECT_FALSE(resolve_sign_in_address("no-port").has_value());
}

// Comparing the whole list at once shows every wrong word in one failure. "signing_out" is the one
// word with an underscore.
TEST(AccountPhase, Words) {
    std::vector<std::string_view> words;
    for (auto phase : {AccountPhase::Queued, AccountPhase::Keychain, AccountPhase::Microsoft, AccountPhase::Xbox,
                       AccountPhase::Minecraft, AccountPhase::Profile, AccountPhase::Saving,
                       AccountPhase::SigningOut}) {
        words.push_back(account_phase_word(phase));
    }
    EXPECT_EQ(words, (std::vector<std::string_view>{"queued", "keychain", "microsoft", "xbox", "minecraft", "profile",
                                                    "saving", "signing_out"}));
}

}  // namespace
}  // namespace varneth::microsoft
