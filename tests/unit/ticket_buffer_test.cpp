// The ticket buffer holds lines: a text with line breaks inside it becomes
// several lines, so printers and ports never get a break in the middle of a
// line.
#include <gtest/gtest.h>

#include "output/Ticket.h"

using gustel::TicketBuffer;

TEST(TicketBuffer, LineBreaksInsideATextSplitIt) {
    struct Case {
        std::string added;
        std::vector<std::string> lines;
    } cases[] = {
        {"sem gelo", {"sem gelo"}},
        {"", {""}},
        {"sem gelo\ncom lim\xE3o", {"sem gelo", "com lim\xE3o"}},
        {"a\r\nb\rc", {"a", "b", "c"}},
        {"a\n", {"a", ""}},
        {"\r\n\r\n", {"", "", ""}},
    };
    for (const auto& c : cases) {
        TicketBuffer t;
        t.add(c.added);
        EXPECT_EQ(t.lines, c.lines) << c.added;
    }
}

TEST(TicketBuffer, ItemLinesAreEveryPieceOfAnItemTextAndGoWithClear) {
    TicketBuffer t;
    t.add("Mesa 12");
    t.addItemLine("SUCO DE LARANJA");
    t.add("sem gelo\r\ncom lim\xE3o");
    t.addItemLine("PASTEL\nDE QUEIJO");
    EXPECT_EQ(t.lines, (std::vector<std::string>{"Mesa 12", "SUCO DE LARANJA", "sem gelo", "com lim\xE3o",
                                                 "PASTEL", "DE QUEIJO"}));
    EXPECT_EQ(t.itemLines, (std::vector<size_t>{1, 4, 5}));
    t.clear();
    t.add("Mesa 7");
    EXPECT_TRUE(t.itemLines.empty());
}
