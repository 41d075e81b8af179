// Reading invite codes: short codes in any grouping and case, full codes with their
// check, version and address entries, and the three refusals.
#include "friends/invite_code.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"

namespace varneth::friends {
namespace {

// The decoder's alphabet sits in an unnamed namespace and can't be reached from here, so the two
// strings must be kept equal by hand.
constexpr std::string_view k_alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The symbols of the bytes, padded with zero bits.
std::string encode(std::vector<std::uint8_t> const& bytes) {
    std::string text;
    std::uint32_t buffer = 0;
    int held = 0;
    for (auto byte : bytes) {
        buffer = (buffer << 8) | byte;
        held += 8;
        // A byte can complete one or two symbols. Bits already used stay in the buffer and shift
        // out at the top; the mask with 31 hides them.
        while (held >= 5) {
            held -= 5;
            text += k_alphabet[(buffer >> held) & 31];
        }
    }
    // Shifts the last bits to the top of their symbol, which leaves the zero padding that the
    // decoder insists on.
    if (held > 0) {
        text += k_alphabet[(buffer << (5 - held)) & 31];
    }
    return text;
}

// A full code: header, entries, then the check.
std::string full(std::uint8_t version, std::vector<std::uint8_t> const& entries) {
    // The id is the bytes 1 to 8, the tag 9 and 10, and the default port 0x63DD, which is 25565.
    std::vector<std::uint8_t> bytes{version, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x63, 0xDD};
    bytes.insert(bytes.end(), entries.begin(), entries.end());
    // The check is computed over the version too, so a code with version 1 or 3 passes it and
    // reaches the version test.
    auto digest = base::digest_hex(base::DigestKind::Sha256, std::string(bytes.begin(), bytes.end()));
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digest.substr(0, 2), nullptr, 16)));
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digest.substr(2, 2), nullptr, 16)));
    return encode(bytes);
}

// Gives no value when the text decodes, so a code accepted by mistake shows up as a mismatch in
// the table below.
std::optional<InviteError> refusal(std::string const& text) {
    auto decoded = decode_invite(text);
    if (auto const* error = std::get_if<InviteError>(&decoded)) {
        return *error;
    }
    return std::nullopt;
}

TEST(InviteCode, ShortCodes) {
    for (std::string text : {"ab12-cd34", "AB12 CD34", "ab12\ncd34"}) {
        SCOPED_TRACE(text);
        auto decoded = decode_invite(text);
        ASSERT_TRUE(std::holds_alternative<InviteCode>(decoded));
        EXPECT_EQ(std::get<ShortCode>(std::get<InviteCode>(decoded)), (ShortCode{"AB12", "CD34"}));
    }
    // `I` and `L` read as 1 and `O` as 0, so the first group comes back in its plain spelling,
    // `1100`.
    auto confusable = std::get<InviteCode>(decode_invite("ILO0-1234"));
    EXPECT_EQ(std::get<ShortCode>(confusable), (ShortCode{"1100", "1234"}));
}

TEST(InviteCode, FullCodesAndRefusals) {
    std::vector<std::uint8_t> nine;
    for (int i = 0; i < 9; ++i) {
        nine.insert(nine.end(), {4, 10, 0, 0, static_cast<std::uint8_t>(i)});
    }
    // Dropping five bytes removes exactly one entry, a type byte and four address bytes, and
    // leaves the largest accepted count.
    std::vector<std::uint8_t> eight(nine.begin(), nine.end() - 5);
    auto empty = full(2, {});
    // Fifteen bytes are 120 bits, which fill 24 symbols with no padding.
    ASSERT_EQ(empty.size(), 24u);
    auto decoded = std::get<FullCode>(std::get<InviteCode>(decode_invite(empty)));
    EXPECT_TRUE(decoded.addresses.empty());
    EXPECT_EQ(decoded.default_port, 25565);

    // Type 5 carries its own port, 0x1F90 = 8080. Type 16 carries the length 3, `Sam` and a 40-bit
    // 33, whose last two symbols are both 1.
    auto named = std::get<FullCode>(std::get<InviteCode>(decode_invite(
        full(2, {5, 192, 168, 0, 2, 0x1F, 0x90, 16, 3, 'S', 'a', 'm', 0, 0, 0, 0, 33}))));
    ASSERT_EQ(named.addresses.size(), 1u);
    EXPECT_EQ(named.addresses[0], (InviteAddress{{192, 168, 0, 2}, 8080}));
    EXPECT_EQ(named.name->first, "Sam");
    EXPECT_EQ(named.name->second, (ShortCode{"0000", "0011"}));
    EXPECT_EQ(std::get<FullCode>(std::get<InviteCode>(decode_invite(full(2, eight)))).addresses.size(), 8u);

    auto changed = empty;
    // The sixth symbol lies inside the id, so the body no longer fits its check while length and
    // padding stay right.
    changed[5] = changed[5] == 'A' ? 'B' : 'A';
    struct Case {
        std::string text;
        std::optional<InviteError> error;
    };
    // The long zero strings show the order of the tests: 22 zeros and a `1` fail on the spare
    // bits, 23 zeros only on the length. The last entry promises a port that isn't there.
    for (auto const& each : std::vector<Case>{{"ab12-cd3u", InviteError::NotACode},
                                              {"ab12/cd34", InviteError::NotACode},
                                              {"", InviteError::NotACode},
                                              {" - - ", InviteError::NotACode},
                                              {std::string(22, '0') + "1", InviteError::Typo},
                                              {std::string(23, '0'), InviteError::NotACode},
                                              {changed, InviteError::Typo},
                                              {full(1, {}), InviteError::OtherVersion},
                                              {full(3, {}), InviteError::OtherVersion},
                                              {full(2, nine), InviteError::OtherVersion},
                                              {full(2, {5, 1, 2, 3, 4}), InviteError::OtherVersion}}) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(refusal(each.text), each.error);
    }
    EXPECT_EQ(invite_error_text(InviteError::Typo), "The code has a typo: copy it again from your friend's message.");
}

}  // namespace
}  // namespace varneth::friends
