// The FTP command language: lines, verbs, replies and the address forms.
#include "exchange/ftp_command.h"

#include <gtest/gtest.h>

namespace {

using ftp::Verb;

TEST(FtpCommand, VerbsWithoutLetterCaseAndArgumentsAsSent) {
    // The verb is matched as a whole word: RETRX is not RETR, and a leading blank makes the line
    // unknown. The argument keeps its letter case and inner blanks.
    const struct {
        const char* line;
        Verb verb;
        const char* argument;
    } cases[] = {
        {"USER Planwork", Verb::User, "Planwork"},
        {"user Planwork", Verb::User, "Planwork"},
        {"PASS ", Verb::Pass, ""},
        {"PASS two words", Verb::Pass, "two words"},
        {"RETR /Prog.dat", Verb::Retr, "/Prog.dat"},
        {"Stor Temp.dev", Verb::Stor, "Temp.dev"},
        {"EPSV", Verb::Epsv, ""},
        {"QUIT", Verb::Quit, ""},
        {"PWD", Verb::Pwd, ""},
        {"NLST", Verb::Nlst, ""},
        {"DELE x", Verb::Unknown, "x"},
        {"RETRX a", Verb::Unknown, ""},
        {" RETR a", Verb::Unknown, ""},
        {"", Verb::Unknown, ""},
        {"\xff\xfe", Verb::Unknown, ""},
    };
    for (const auto& c : cases) {
        const ftp::Command cmd = ftp::parse(QByteArray(c.line));
        EXPECT_EQ(cmd.verb, c.verb) << c.line;
        // For unknown verbs the argument is not compared, so that column has no effect in their
        // rows.
        if (c.verb != Verb::Unknown) {
            EXPECT_EQ(cmd.argument, QByteArray(c.argument)) << c.line;
        }
    }
}

TEST(FtpCommand, OnlyLoginAndQuitBeforeLogin) {
    for (Verb v : {Verb::User, Verb::Pass, Verb::Quit})
        EXPECT_TRUE(ftp::allowedBeforeLogin(v));
    // Even verbs that touch no file, such as NOOP, SYST and FEAT, have to wait for the login.
    for (Verb v : {Verb::Retr, Verb::Stor, Verb::Pasv, Verb::Port, Verb::Syst, Verb::Feat,
                   Verb::List, Verb::Size, Verb::Noop})
        EXPECT_FALSE(ftp::allowedBeforeLogin(v));
}

TEST(FtpLineBuffer, SplitsOnLfWithOrWithoutCr) {
    ftp::LineBuffer b;
    // A piece may end in the middle of a line. "PA" stays in the buffer until the next piece
    // completes it to "PASS b", and until then takeLine has nothing to give.
    b.append("USER a\r\nPA");
    EXPECT_EQ(b.takeLine(), QByteArray("USER a"));
    EXPECT_FALSE(b.takeLine());
    b.append("SS b\nQUIT\r\n");
    EXPECT_EQ(b.takeLine(), QByteArray("PASS b"));
    EXPECT_EQ(b.takeLine(), QByteArray("QUIT"));
    EXPECT_FALSE(b.takeLine());
    EXPECT_FALSE(b.overflowed());
}

TEST(FtpLineBuffer, LineLimitHoldsWhateverArrives) {
    {
        ftp::LineBuffer b(8);
        // The limit counts the text without its line end: ten bytes arrive, but the line has
        // eight.
        b.append("12345678\r\n");
        EXPECT_EQ(b.takeLine(), QByteArray("12345678")) << "exactly the limit";
    }
    {
        ftp::LineBuffer b(8);
        // The line end is already there, so finding it must not let a line of nine characters
        // through.
        b.append("123456789\r\n");
        EXPECT_FALSE(b.takeLine());
        EXPECT_TRUE(b.overflowed()) << "one byte over, line end in the same piece";
    }
    {
        // A megabyte without a line end, in small pieces: never more than the limit kept.
        ftp::LineBuffer b;
        // 1024 pieces of 1024 bytes make the megabyte, and the loop ends early once the overflow
        // is noticed.
        for (int i = 0; i < 1024 && !b.overflowed(); ++i) {
            b.append(QByteArray(1024, 'A'));
            // One byte above the limit is tolerated in the buffer.
            EXPECT_LE(b.pending(), ftp::LineBuffer::kMaxLineLength + 1);
        }
        EXPECT_TRUE(b.overflowed());
        // The overflow is final. A complete QUIT line that arrives later is dropped, and nothing
        // is kept pending.
        b.append("\r\nQUIT\r\n");
        EXPECT_FALSE(b.takeLine()) << "nothing is served after an overflow";
        EXPECT_EQ(b.pending(), 0);
    }
}

TEST(FtpReply, Forms) {
    EXPECT_EQ(ftp::reply(220, "Indy FTP Server ready."), "220 Indy FTP Server ready.\r\n");
    // The first line joins code and text with a hyphen, the inner lines start with a blank, and
    // the last line repeats the code followed by a blank.
    EXPECT_EQ(ftp::multilineReply(211, "Features:", {"EPSV", "SIZE"}, "End"),
              "211-Features:\r\n EPSV\r\n SIZE\r\n211 End\r\n");
    // The address is written from its highest byte down, and the port as two bytes: 0xC351 is 195
    // * 256 + 81 = 50001.
    EXPECT_EQ(ftp::pasvReply(0x7F000001, 0xC351),
              "227 Entering Passive Mode (127,0,0,1,195,81).\r\n");
    EXPECT_EQ(ftp::pasvReply(0x0A1400FF, 0x0A63),
              "227 Entering Passive Mode (10,20,0,255,10,99).\r\n");
    EXPECT_EQ(ftp::epsvReply(50001), "229 Entering Extended Passive Mode (|||50001|)\r\n");
}

TEST(FtpAddress, Port) {
    const auto hp = ftp::parsePort("127,0,0,1,195,81");
    ASSERT_TRUE(hp);
    EXPECT_EQ(hp->ipv4, 0x7F000001u);
    EXPECT_EQ(hp->port, 50001);
    EXPECT_TRUE(ftp::parsePort(" 10, 0, 0, 2, 4, 1 ")) << "blanks around numbers";
    // Six numbers of 0 to 255 are required, so the refused texts have a wrong count, an empty
    // part, a sign, letters or a number too large for a byte.
    for (const char* bad : {"127,0,0,1,195", "127,0,0,1,195,81,1", "256,0,0,1,1,1",
                            "127,0,0,1,1,-1", "a,b,c,d,e,f", "127,0,0,1,,1", "1234,0,0,1,1,1"})
        EXPECT_FALSE(ftp::parsePort(bad)) << bad;
}

TEST(FtpAddress, Eprt) {
    // The first character is the delimiter, which is why the second text can use exclamation
    // marks. Family 1 is IPv4 and 2 is IPv6.
    auto hp = ftp::parseEprt("|1|132.235.1.2|6275|");
    ASSERT_TRUE(hp);
    EXPECT_EQ(hp->ipv4, (132u << 24) | (235u << 16) | (1u << 8) | 2u);
    EXPECT_EQ(hp->port, 6275);
    hp = ftp::parseEprt("!2!::1!5282!");
    ASSERT_TRUE(hp);
    EXPECT_EQ(hp->ipv6, "::1");
    // Tells an unknown address family from a malformed text, since both return nothing. It is
    // still true when the loop below starts, so the parser has to clear it itself on malformed
    // input.
    bool unsupported = false;
    EXPECT_FALSE(ftp::parseEprt("|3|x|1|", &unsupported));
    EXPECT_TRUE(unsupported);
    for (const char* bad : {"|1|1.2.3|5|", "|1|1.2.3.4|70000|", "|1|1.2.3.4|5", "1|1.2.3.4|5|1",
                            "|1|1.2.3.4|5|6|", "|2|/etc|5|", ""}) {
        EXPECT_FALSE(ftp::parseEprt(bad, &unsupported)) << bad;
        EXPECT_FALSE(unsupported) << bad;
    }
}

TEST(FtpType, AcceptedUnsupportedMalformed) {
    using T = ftp::TypeAnswer;
    // Unsupported is for types that are recognised but not served, such as E or L 7. Malformed is
    // for texts that are no type at all or have a second part that does not belong, such as I N.
    const struct {
        const char* arg;
        T answer;
    } cases[] = {{"I", T::Accepted},    {"i", T::Accepted},      {"A", T::Accepted},
                 {"A N", T::Accepted},  {"L 8", T::Accepted},    {"A T", T::Unsupported},
                 {"E", T::Unsupported}, {"L 7", T::Unsupported}, {"X", T::Malformed},
                 {"I N", T::Malformed}, {"", T::Malformed},      {"A Q", T::Malformed}};
    for (const auto& c : cases)
        EXPECT_EQ(ftp::checkType(c.arg), c.answer) << c.arg;
}

} // namespace
