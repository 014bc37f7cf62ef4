#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "TestDatabases.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/SettingsFile.h"

using namespace gustel;

namespace {

std::vector<std::string> fileLines(std::initializer_list<std::pair<int, std::string>> set, int count = 19) {
    std::vector<std::string> lines(static_cast<size_t>(count));
    for (const auto& [n, text] : set) lines[static_cast<size_t>(n)] = text;
    return lines;
}

}  // namespace

TEST(SettingsFile, SaveWithoutChangesWritesTheDefaultNineteenLines) {
    test::TestFolder folder;
    std::string path = folder.file("ImpPalm.INI");
    SettingsValues values;
    std::vector<std::string> memo;
    // Nothing to load: the defaults stay.
    EXPECT_FALSE(loadSettingsFile(path, values, memo));
    saveSettingsFile(path, values, memo);
    EXPECT_EQ(files::readAll(path),
              "\r\n\r\n7\r\n7\r\n\r\n\r\n\r\nN\r\n\r\n\r\n\r\n\r\n\r\n8\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(memo.size(), 19u);
}

TEST(SettingsFile, LinesFollowTheControlsInFileOrder) {
    SettingsValues v;
    v.selectors = {"c1", "c2", "c3", "c4", "c5"};
    v.feedLines = "3";
    v.groupItems = true;
    v.networkAddresses = {"n0", "n1", "n2", "n3", "n4"};
    v.fontSize = "x";  // written without validation
    v.addresses = {"a0", "a1", "a2", "a3", "a4"};
    std::vector<std::string> expected = {"c1", "c2", "3",  "3", "c3", "c4", "c5", "S",  "n0", "n1",
                                         "n2", "n3", "n4", "x", "a0", "a1", "a2", "a3", "a4"};
    EXPECT_EQ(settingsLines(v), expected);
}

TEST(SettingsFile, FeedLinesFromLinesTwoAndThree) {
    struct Case {
        std::string line2, line3, expected;
    };
    const Case cases[] = {
        {"07", "07", "7"},  // plain decimal
        {"x", "x", "7"},    // not numbers: the default stays
        {"9", "5", "5"},    // line 3 wins
        {"9", "x", "9"},    // line 3 unusable: line 2 stays
        {"", "", "7"},      // empty lines change nothing
        {"-2", "+12", "12"}, {"1.5", "3 ", "7"},
    };
    for (const auto& c : cases) {
        SettingsValues v;
        applySettingsLines(fileLines({{2, c.line2}, {3, c.line3}}), v);
        EXPECT_EQ(v.feedLines, c.expected) << "'" << c.line2 << "' / '" << c.line3 << "'";
    }
}

TEST(SettingsFile, GroupItemsOnlyForExactlyCapitalS) {
    const std::pair<std::string, bool> cases[] = {{"S", true},   {"s", false}, {"S ", false},
                                                  {" S", false}, {"N", false}, {"", false}};
    for (const auto& [line, ticked] : cases) {
        SettingsValues v;
        v.groupItems = !ticked;
        applySettingsLines(fileLines({{7, line}}), v);
        EXPECT_EQ(v.groupItems, ticked) << "'" << line << "'";
    }
}

TEST(SettingsFile, SelectorsKeepBlanksAndBoxesAreTrimmed) {
    std::vector<std::string> lines;
    for (int n = 0; n < 19; ++n) lines.push_back("  v" + std::to_string(n) + "\t ");
    SettingsValues v;
    applySettingsLines(lines, v);
    EXPECT_EQ(v.selectors[0], "  v0\t ");
    EXPECT_EQ(v.selectors[1], "  v1\t ");
    EXPECT_EQ(v.selectors[2], "  v4\t ");
    EXPECT_EQ(v.selectors[3], "  v5\t ");
    EXPECT_EQ(v.selectors[4], "  v6\t ");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v.networkAddresses[static_cast<size_t>(i)], "v" + std::to_string(8 + i));
        EXPECT_EQ(v.addresses[static_cast<size_t>(i)], "v" + std::to_string(14 + i));
    }
    EXPECT_EQ(v.fontSize, "v13");
}

TEST(SettingsFile, ShortFileEmptiesTheMissingLines) {
    test::TestFolder folder;
    std::string path = folder.file("ImpPalm.INI");
    files::writeAllSafely(path, "A\r\nB\r\n4\r\n5\r\nC\r\nD\r\nE\r\nS\r\nPS0\r\nPS1\r\n");
    SettingsValues v;
    v.networkAddresses = {"x", "x", "x", "x", "x"};
    v.addresses = {"x", "x", "x", "x", "x"};
    v.fontSize = "8";
    std::vector<std::string> memo;
    ASSERT_TRUE(loadSettingsFile(path, v, memo));
    EXPECT_EQ(memo.size(), 10u);
    EXPECT_EQ(v.selectors, (std::array<std::string, 5>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(v.feedLines, "5");
    EXPECT_TRUE(v.groupItems);
    EXPECT_EQ(v.networkAddresses, (std::array<std::string, 5>{"PS0", "PS1", "", "", ""}));
    EXPECT_EQ(v.fontSize, "");
    EXPECT_EQ(v.addresses, (std::array<std::string, 5>{"", "", "", "", ""}));
}

TEST(SettingsFile, RoundTripKeepsEveryHighByte) {
    test::TestFolder folder;
    std::string path = folder.file("ImpPalm.INI");
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
    SettingsValues saved;
    saved.selectors = {high, "Impressora Cozinha \xC7", " PS\xE9 ", "Visualizar", "Nao Imprimir"};
    saved.groupItems = true;
    saved.feedLines = "12";
    saved.networkAddresses[2] = "\\\\servidor\\impress\xE3o";
    saved.fontSize = "9";
    saved.addresses[4] = high;
    std::vector<std::string> memo;
    saveSettingsFile(path, saved, memo);
    std::string bytes = files::readAll(path);
    EXPECT_NE(bytes.find(high + "\r\n"), std::string::npos);

    SettingsValues loaded;
    std::vector<std::string> memo2;
    ASSERT_TRUE(loadSettingsFile(path, loaded, memo2));
    EXPECT_EQ(memo2, memo);
    EXPECT_EQ(loaded.selectors, saved.selectors);
    EXPECT_EQ(loaded.feedLines, "12");
    EXPECT_TRUE(loaded.groupItems);
    EXPECT_EQ(loaded.networkAddresses, saved.networkAddresses);
    EXPECT_EQ(loaded.fontSize, "9");
    EXPECT_EQ(loaded.addresses, saved.addresses);
}

TEST(SettingsFile, FeedLinesThatAreNotAWholeNumberAreSavedAsSeven) {
    test::TestFolder folder;
    std::string path = folder.file("ImpPalm.INI");
    SettingsValues v;
    v.feedLines = "abc";
    std::vector<std::string> memo;
    saveSettingsFile(path, v, memo);
    EXPECT_EQ(v.feedLines, "7");
    EXPECT_EQ(text::lineAt(memo, 2), "7");
    EXPECT_EQ(text::lineAt(memo, 3), "7");
}

TEST(SettingsFile, SaveIntoMissingFolderReportsTheSystemError) {
    test::TestFolder folder;
    std::string path = folder.file("missing/ImpPalm.INI");
    SettingsValues v;
    std::vector<std::string> memo = {"as loaded"};
    try {
        saveSettingsFile(path, v, memo);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
    EXPECT_EQ(memo, std::vector<std::string>{"as loaded"});
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
}

TEST(SettingsFile, FailedWriteLeavesTheOldFileIntact) {
    test::TestFolder folder;
    std::string path = folder.file("ImpPalm.INI");
    const std::string old = "OLD\r\n";
    files::writeAllSafely(path, old);
    SettingsValues v;
    std::vector<std::string> memo;

    // A file size limit far below the file's size makes the write fail
    // part way, as a full disk would (and works for any user).
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        saveSettingsFile(path, v, memo);
    } catch (const std::runtime_error&) {
        failed = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(failed);
    EXPECT_EQ(files::readAll(path), old);
    EXPECT_TRUE(memo.empty());
    // No temporary file is left behind.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 1);
}
