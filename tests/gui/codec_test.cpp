// The Windows-1252 codec between byte texts and Qt strings.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <string>
#include <vector>

#include "platform/QtCodec.h"

using namespace gustel;

namespace {

// Builds a 256-byte string holding each byte value once, in ascending order, so byte b sits at
// index b.
std::string allBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

// A round trip over every byte: decoding must give exactly one character per byte and encoding
// must give the same bytes back. The pairwise loop then checks that no two bytes share a
// character, so the mapping is one-to-one.
TEST(Codec, AllBytesRoundTrip) {
    const std::string bytes = allBytes();
    const QString q = toQString(bytes);
    ASSERT_EQ(q.size(), 256);
    EXPECT_EQ(fromQString(q), bytes);
    // every byte has its own character
    for (int a = 0; a < 256; ++a)
        for (int b = a + 1; b < 256; ++b) ASSERT_NE(q.at(a), q.at(b)) << a << " " << b;
}

// Each pair is a byte and the UTF-16 code unit the codec must give for it.
TEST(Codec, CodePointsOfTheBytes) {
    const std::vector<std::pair<unsigned char, char16_t>> cases = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A},
        {0x83, 0x0192}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D},
        {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018}, {0x93, 0x201C}, {0x96, 0x2013}, {0x97, 0x2014},
        {0x99, 0x2122}, {0x9C, 0x0153}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xC7, 0x00C7},
        {0xE3, 0x00E3}, {0xFF, 0x00FF},
    };
    // Each pair is checked both ways: the byte decoded alone must give its code unit, and that
    // character encoded alone must give the byte back.
    for (const auto& [byte, code] : cases) {
        const QString q = toQString(std::string(1, static_cast<char>(byte)));
        ASSERT_EQ(q.size(), 1);
        EXPECT_EQ(q.at(0).unicode(), code) << int(byte);
        EXPECT_EQ(fromQString(QString(QChar(code))), std::string(1, static_cast<char>(byte))) << int(byte);
    }
}

TEST(Codec, WordsBothWays) {
    // The literal is split so that "car" does not join the hex escape before it, since 'c' and 'a'
    // are hex digits.
    const std::string bytes =
        "Feij\xE3o \x80 5,00 \x96 A\xE7\xFA"
        "car";
    const QString text = QString::fromUtf8("Feijão € 5,00 – Açúcar");
    EXPECT_EQ(toQString(bytes), text);
    EXPECT_EQ(fromQString(text), bytes);
    // Empty input gives empty output in both directions.
    EXPECT_EQ(toQString(""), QString());
    EXPECT_EQ(fromQString(QString()), "");
}

// A character with no byte in the codec becomes one '?' each. A character stored as two UTF-16
// units also yields a single '?', and so does a lone surrogate.
TEST(Codec, CharactersOutsideBecomeOneQuestionMarkEach) {
    // The split keeps 'b', a hex digit, out of the preceding escape.
    EXPECT_EQ(fromQString(QString::fromUtf8("a\xC4\x80"
                                            "b")),
              "a?b");                                                             // U+0100
    EXPECT_EQ(fromQString(QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87")), "??");  // two CJK characters
    EXPECT_EQ(fromQString(QString::fromUtf8("x\xF0\x9F\x8D\xBA"
                                            "y")),
              "x?y");                                     // one beer mug, two UTF-16 units
    EXPECT_EQ(fromQString(QString(QChar(0xD800))), "?");  // lone surrogate
    EXPECT_EQ(fromQString(QString(QChar(0xFFFD))), "?");
}

}  // namespace

// A QCoreApplication is enough because no widget is made.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
