// The lamps' animation, step by step, on the model of the lamps.
#include "sms/status_lamps.h"
#include "status_example.h"

#include <gtest/gtest.h>

using namespace status_example;
using status::LampColour;

namespace {

// A function that returns a value can't use ASSERT, so a refused text is recorded as a failure and
// the test goes on with the record that came back.
status::StatusRecord record(const QString& text) {
    const status::Parsed p = status::parseStatusText(text);
    EXPECT_TRUE(p.ok()) << p.error.toStdString();
    return p.record;
}

// What a lamp shows over the first n steps, one letter a step (R red, m maroon, Y yellow,
// L lime, g green, - grey).
template <class Pick> std::string run(status::StatusLamps& lamps, int n, Pick pick) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        lamps.step();
        switch (pick(lamps.state())) {
        case LampColour::Red:
            out += 'R';
            break;
        case LampColour::Maroon:
            out += 'm';
            break;
        case LampColour::Yellow:
            out += 'Y';
            break;
        case LampColour::Lime:
            out += 'L';
            break;
        case LampColour::Green:
            out += 'g';
            break;
        case LampColour::Grey:
            out += '-';
            break;
        case LampColour::Fuchsia:
            out += 'F';
            break;
        }
    }
    return out;
}

} // namespace

TEST(StatusLamps, TheWorkedExampleStepByStep) {
    status::StatusLamps lamps;
    lamps.start(record(text()));
    // Keeps a copy of every state, so that all the lamps can be checked against the same 32 steps,
    // two full cycles of 16.
    std::vector<status::LampState> steps;
    for (int i = 0; i < 32; ++i) {
        lamps.step();
        steps.push_back(lamps.state());
    }
    // Zone 1 has the pattern 00FF. Bit 0 comes first and is set, bits 15 to 8 are clear, bits 7 to
    // 1 are set: one red, eight maroon, seven red. Any other colour would show as a question mark.
    std::string zone1;
    for (const status::LampState& s : steps) {
        zone1 += s.zones[0] == LampColour::Red ? 'R' : s.zones[0] == LampColour::Maroon ? 'm' : '?';
        // The light's pattern is 0000, yet the lamp is maroon and not grey: grey belongs to lamps
        // that aren't running.
        EXPECT_EQ(s.light, LampColour::Maroon);
        EXPECT_EQ(s.green, LampColour::Lime);
        EXPECT_FALSE(s.sirenVisible);
        // The bypass mask 0002 has bit 1 set, which stands for index 1, the second zone.
        EXPECT_EQ(s.zones[1], LampColour::Yellow);
        for (int z = 2; z < 16; ++z)
            EXPECT_EQ(s.zones[z], LampColour::Maroon) << "zone " << z + 1;
    }
    // Red for one step, maroon for eight, red for seven, over and over.
    EXPECT_EQ(zone1, "RmmmmmmmmRRRRRRRRmmmmmmmmRRRRRRR");
}

TEST(StatusLamps, APatternShowsBit0ThenBits15DownTo1) {
    status::StatusLamps lamps;
    // 8003 has bits 15, 1 and 0 set. Steps 1 and 2 show bits 0 and 15, the next thirteen show the
    // clear bits 14 to 2, step 16 shows bit 1, and step 17 is bit 0 again.
    lamps.start(record(with(kGreenPattern, QStringLiteral("8003"))));
    // Bit 0, then bits 15, 14, ..., 1: a full cycle in 16 steps.
    EXPECT_EQ(run(lamps, 17, [](const status::LampState& s) { return s.green; }),
              "LLgggggggggggggLL");
}

TEST(StatusLamps, LightOnceLightsAtMostTheFirstStep) {
    // With the once flag only bit 0 gets its turn: FFFF is red for one step, and FFFE, whose bit 0
    // is clear, is never red. Without the flag the pattern repeats, so 5555 alternates from red.
    const std::vector<std::tuple<const char*, const char*, std::string>> cases{
        {"FFFF", "1", "Rmmmmmmmmmmmmmmmmmmm"},
        {"FFFE", "1", "mmmmmmmmmmmmmmmmmmmm"},
        {"FFFF", "0", "RRRRRRRRRRRRRRRRRRRR"},
        {"5555", "0", "RmRmRmRmRmRmRmRmRmRm"},
    };
    for (const auto& [pattern, once, shown] : cases) {
        QString t = with(kLightPattern, QString::fromLatin1(pattern));
        // One character replaces one, so the offsets of the later fields still hold.
        t.replace(kLightOnce.at, 1, QString::fromLatin1(once));
        status::StatusLamps lamps;
        lamps.start(record(t));
        EXPECT_EQ(run(lamps, 20, [](const status::LampState& s) { return s.light; }), shown)
            << pattern << " once " << once;
    }
}

TEST(StatusLamps, TheSirenPulsesOrRunsDown) {
    // Returns the siren's size after each of 20 steps. Each call uses new lamps, so no pulse
    // carries over from the call before.
    auto siren = [](const char* pattern, const char* runDown) {
        QString t = with(kSirenPattern, QString::fromLatin1(pattern));
        t.replace(kSirenRunDown.at, 1, QString::fromLatin1(runDown));
        status::StatusLamps lamps;
        lamps.start(record(t));
        std::vector<int> sizes; // 0 while hidden
        for (int i = 0; i < 20; ++i) {
            lamps.step();
            sizes.push_back(lamps.state().sirenVisible ? lamps.state().sirenSize : 0);
            // While hidden the siren must rest at its small size, whether it never sounded or has
            // just gone quiet.
            if (!lamps.state().sirenVisible) {
                EXPECT_EQ(lamps.state().sirenSize, status::kSirenSmall);
            }
        }
        return sizes;
    };
    // When running down, 8000 has only its top bit, which leaves after the first step, so the
    // siren is seen once at size 45.
    std::vector<int> once(20, 0);
    once[0] = 45;
    EXPECT_EQ(siren("8000", "1"), once);
    // A running-down siren goes quiet when its last bit has left: 0001 lasts 16 steps.
    std::vector<int> sixteen(20, 0);
    // The visible steps alternate between the two sizes, beginning with 45.
    for (int i = 0; i < 16; ++i)
        sixteen[i] = i % 2 ? 29 : 45;
    EXPECT_EQ(siren("0001", "1"), sixteen);
    // Without running down, the single bit of 8000 is enough to pulse on every step: it matters
    // only whether the pattern is zero. 0000 stays hidden.
    std::vector<int> endless(20);
    for (int i = 0; i < 20; ++i)
        endless[i] = i % 2 ? 29 : 45;
    EXPECT_EQ(siren("8000", "0"), endless);
    EXPECT_EQ(siren("0000", "0"), std::vector<int>(20, 0));
}

TEST(StatusLamps, BypassedZonesStayYellowWhateverTheirPattern) {
    // 8001 sets bits 0 and 15, the first and the last zone, so both ends of the mask are checked.
    QString t = with(kBypassMask, QStringLiteral("8001"));
    for (int z = 0; z < 16; ++z)
        t.replace(kZone1.at + 4 * z, 4, QStringLiteral("5555"));
    status::StatusLamps lamps;
    lamps.start(record(t));
    // The three runs share the same lamps, so the third begins at step 9. That step shows bit 8,
    // which is set in 5555, and the run therefore starts with red.
    EXPECT_EQ(run(lamps, 4, [](const status::LampState& s) { return s.zones[0]; }), "YYYY");
    EXPECT_EQ(run(lamps, 4, [](const status::LampState& s) { return s.zones[15]; }), "YYYY");
    EXPECT_EQ(run(lamps, 4, [](const status::LampState& s) { return s.zones[1]; }), "RmRm");
}

TEST(StatusLamps, ResetGivesTheIdleLookAndANewStatusKeepsTheColoursUntilItsFirstStep) {
    status::StatusLamps lamps;
    EXPECT_TRUE(lamps.state() == status::LampState());
    EXPECT_FALSE(lamps.running());
    lamps.start(record(with(kSirenPattern, QStringLiteral("FFFF"))));
    EXPECT_TRUE(lamps.running());
    lamps.step();
    // A copy, needed to show below that start() alone changes nothing visible.
    const status::LampState shown = lamps.state();
    EXPECT_TRUE(shown.sirenVisible);

    // A status loaded from a file replaces the patterns without a reset.
    lamps.start(record(with(kGreenPattern, QStringLiteral("0000"))));
    EXPECT_TRUE(lamps.state() == shown);
    lamps.step();
    EXPECT_EQ(lamps.state().green, LampColour::Green);
    EXPECT_FALSE(lamps.state().sirenVisible);

    // Unlike start(), reset() acts at once: the lamps stop and go grey without waiting for a step.
    lamps.reset();
    EXPECT_FALSE(lamps.running());
    const status::LampState idle = lamps.state();
    EXPECT_EQ(idle.light, LampColour::Grey);
    EXPECT_EQ(idle.green, LampColour::Grey);
    for (LampColour c : idle.zones)
        EXPECT_EQ(c, LampColour::Grey);
    EXPECT_FALSE(idle.sirenVisible);
    EXPECT_EQ(idle.sirenSize, status::kSirenSmall);
}
