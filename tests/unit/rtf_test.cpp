// Rich Text Format of a ticket: the bytes that the preview window saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/RtfWriter.h"

namespace {

using gustel::rtfDocument;

// The text written for one line: what stands between the font size and the
// paragraph mark.
std::string bodyOf(const std::string& line) {
    std::string doc = rtfDocument(std::vector<std::string>{line}, "Lucida Console", 7);
    const std::string start = "\\fs14 ";
    auto from = doc.find(start);
    auto to = doc.rfind("\\par");
    EXPECT_NE(from, std::string::npos);
    EXPECT_NE(to, std::string::npos);
    from += start.size();
    return doc.substr(from, to - from);
}

TEST(rtfDocument, EscapesSpecialCharactersAndBytesOutsideAscii) {
    struct Case {
        std::string line, written;
    } cases[] = {
        {"MESA 000012  Garcom: Ana", "MESA 000012  Garcom: Ana"},
        {"a\\b", "a\\\\b"},
        {"{Pizza}", "\\{Pizza\\}"},
        {"Feij\xE3o", "Feij\\'e3o"},
        {"P\xC3O \x80 5,00", "P\\'c3O \\'80 5,00"},
        {"\xFF\xA0", "\\'ff\\'a0"},
        {"\x0F", "\\'0f"},
        {"a\tb", "a\\tab b"},
        {"a\rb", "a\\'0db"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(bodyOf(c.line), c.written) << c.line;
}

TEST(rtfDocument, DeclaresCodePageAndFontAndWritesOneParagraphPerLine) {
    gustel::TicketBuffer t;
    t.fontFace = "Lucida Console";
    t.fontSize = 9;
    t.add("MESA 000012");
    t.add("");
    t.add("  2 Feij\xE3o");
    const std::string expected =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern\\fcharset0 Lucida Console;}}\r\n"
        "\\viewkind4\\uc1\\pard\\f0\\fs18 MESA 000012\\par\r\n"
        "\\par\r\n"
        "  2 Feij\\'e3o\\par\r\n"
        "}\r\n";
    EXPECT_EQ(rtfDocument(t), expected);
}

TEST(rtfDocument, FaceNameIsEscapedAndKeptOutOfTheTableSyntax) {
    std::string doc = rtfDocument(std::vector<std::string>{"x"}, "Fonte {A};\xC7", 10);
    EXPECT_NE(doc.find("\\fcharset0 Fonte \\{A\\}\\'c7;}}"), std::string::npos) << doc;
    EXPECT_NE(doc.find("\\fs20 x\\par"), std::string::npos) << doc;
}

TEST(rtfDocument, FontSizeInHalfPointsForAnySizeTheFontFileMayGive) {
    // fonte.INI may hold any whole number; the doubled size must not wrap.
    EXPECT_NE(
        rtfDocument(std::vector<std::string>{"x"}, "Lucida Console", 2147483647).find("\\fs4294967294 x"),
        std::string::npos);
    EXPECT_NE(
        rtfDocument(std::vector<std::string>{"x"}, "Lucida Console", 1073741824).find("\\fs2147483648 x"),
        std::string::npos);
}

TEST(rtfDocument, GroupsStayBalancedWhateverTheText) {
    std::vector<std::string> lines;
    for (int b = 0; b < 256; ++b) lines.push_back(std::string(1, static_cast<char>(b)) + "}{\\");
    std::string doc = rtfDocument(lines, "Lucida Console", 7);
    int depth = 0;
    for (size_t i = 0; i < doc.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(doc[i]);
        // Only printable ASCII, and the line ends between paragraphs.
        EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n')
            << "raw byte " << int(c) << " at " << i;
        if (c == '\\') {
            ++i;  // the escaped character or the control word's first letter
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            --depth;
            ASSERT_GE(depth, 0) << i;
            if (depth == 0) {
                EXPECT_EQ(doc.substr(i + 1), "\r\n");
            }
        }
    }
    EXPECT_EQ(depth, 0);
}

}  // namespace
