// The answers of ethtool's netlink family that give the links' speeds, on
// written attributes.
#include <gtest/gtest.h>

#include <linux/ethtool_netlink.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ethtool_speeds.h"
#include "netlink_writer.h"

namespace varnholt {
namespace {

using namespace netlink_writer;

// Puts the byte runs end to end in the order given. No padding is added here, so a part that is
// followed by another must already end where the next attribute may start.
Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Each case hands one message's attributes to ParseLinkModes. An answer is read when it gives both
// a link index and a whole four-byte speed. A speed of 0xFFFFFFFF still counts as read and comes
// out as kUnknown, so a link without a known speed differs from an answer that cannot be used.
TEST(EthtoolSpeeds, ReadsTheLinkAndItsSpeedOfEachAnswer) {
    const Bytes header = Nested(NLA_F_NESTED | ETHTOOL_A_LINKMODES_HEADER,
                                Joined({U32(ETHTOOL_A_HEADER_DEV_INDEX, 3), Text(ETHTOOL_A_HEADER_DEV_NAME, "eth0")}));
    struct Case {
        const char* what;
        Bytes payload;
        bool read;
        KernelLinkSpeed speed;
    };
    Bytes cut = Joined({header, U32(ETHTOOL_A_LINKMODES_SPEED, 1000)});
    // Drops half of the speed's four-byte value. The attribute's own length still says 8 bytes,
    // header included, while 6 are left in the buffer, so a parser that trusted that length would
    // read past the end.
    cut.resize(cut.size() - 2);
    const std::vector<Case> cases = {
        {"a speed", Joined({header, Attribute(ETHTOOL_A_LINKMODES_AUTONEG, {1}),
                            U32(ETHTOOL_A_LINKMODES_SPEED, 1000)}), true, {3, 1000}},
        {"an unknown speed", Joined({header, U32(ETHTOOL_A_LINKMODES_SPEED, 0xFFFFFFFFu)}), true,
         {3, KernelLinkSpeed::kUnknown}},
        {"no speed", header, false, {}},
        {"no link", U32(ETHTOOL_A_LINKMODES_SPEED, 1000), false, {}},
        {"a speed of the wrong size", Joined({header, Attribute(ETHTOOL_A_LINKMODES_SPEED, {1, 2})}), false, {}},
        {"a speed cut off", cut, false, {}},
    };
    for (const Case& c : cases) {
        KernelLinkSpeed speed;
        EXPECT_EQ(ParseLinkModes(c.payload.data(), c.payload.size(), speed), c.read) << c.what;
        // For a refused answer the content of `speed` is left open, so the fields are compared
        // after a successful read and not otherwise.
        if (c.read) {
            EXPECT_EQ(speed.index, c.speed.index) << c.what;
            EXPECT_EQ(speed.megabits, c.speed.megabits) << c.what;
        }
    }
}

// Zero is the result for "not found", both when the answer names another family and when the right
// family comes without an id.
TEST(EthtoolSpeeds, FindsTheFamilyIdInTheControllersAnswers) {
    const Bytes answer = Joined({Text(CTRL_ATTR_FAMILY_NAME, "ethtool"),
                                 Attribute(CTRL_ATTR_FAMILY_ID, {0x15, 0x00})});
    EXPECT_EQ(ParseFamilyId(answer.data(), answer.size(), "ethtool"), 0x15);
    EXPECT_EQ(ParseFamilyId(answer.data(), answer.size(), "nl80211"), 0) << "another family's answer";
    const Bytes noId = Text(CTRL_ATTR_FAMILY_NAME, "ethtool");
    EXPECT_EQ(ParseFamilyId(noId.data(), noId.size(), "ethtool"), 0);
}

// On this machine's kernel the dump answers, and every speed it gives is
// one the kernel could give (a link of this namespace, known or unknown).
TEST(EthtoolSpeeds, TheKernelAnswersTheDump) {
    std::vector<KernelLinkSpeed> speeds;
    std::string failure;
    // A kernel or sandbox that refuses the request is no failure of the parser, so the test is
    // skipped with the reader's reason. An empty list of speeds passes as well.
    if (!ReadEthtoolSpeeds(speeds, failure)) GTEST_SKIP() << failure;
    for (const KernelLinkSpeed& speed : speeds) {
        // The kernel numbers links from 1, so an index of 0 would mean that an answer without a
        // link slipped through.
        EXPECT_NE(speed.index, 0u);
        EXPECT_TRUE(speed.megabits <= 0x7FFFFFFFu || speed.megabits == KernelLinkSpeed::kUnknown) << speed.megabits;
    }
}

}  // namespace
}  // namespace varnholt
