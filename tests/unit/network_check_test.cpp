// The network check: the library's answer to question 6, the network
// settings file, and the main-database text built from the address.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "Doubles.h"
#include "TestDatabases.h"
#include "platform/Paths.h"
#include "startup/NetworkCheck.h"

namespace gustel {
namespace {

// Points VELMORA_BARES at a fresh folder before asking for the settings file path, so the path
// resolves inside that folder; computing `file` first would miss it.
class NetworkCheckTest : public ::testing::Test {
protected:
    test::TestFolder folder;
    test::RecordingMessages errors;
    std::string file;

    void SetUp() override {
        ::setenv("VELMORA_BARES", folder.path().c_str(), 1);
        file = paths::networkSettingsFile();
    }
    // Unset so later tests do not inherit the temporary folder.
    void TearDown() override { ::unsetenv("VELMORA_BARES"); }

    void writeFile(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    // Returns nullopt when the file is absent, letting cases tell "not created" from "created
    // empty".
    std::optional<std::string> readFile() {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

struct AnswerCase {
    std::optional<std::string> answer;
    std::string address;                   // expected server address
    std::optional<std::string> fileAfter;  // expected SetupRede.Ini; nullopt: not created
};

// Without a file, "nil", blanks, null and answers of five or fewer characters after trimming give
// no address and create nothing; six or more are returned untrimmed and written as one CR LF line.
TEST_F(NetworkCheckTest, AnswerWithoutSettingsFile) {
    const AnswerCase cases[] = {
        {"nil", "", std::nullopt},
        {" nil ", "", std::nullopt},
        {"\tnil\r", "", std::nullopt},
        {"", "", std::nullopt},
        {"      ", "", std::nullopt},
        {std::nullopt, "", std::nullopt},
        {"12345", "", std::nullopt},
        {"  12345  ", "", std::nullopt},
        {"123456", "123456", "123456\r\n"},
        {"192.168.0.10", "192.168.0.10", "192.168.0.10\r\n"},
        {" 10.0.0.1 ", " 10.0.0.1 ", " 10.0.0.1 \r\n"},
        {"servidor/3051", "servidor/3051", "servidor/3051\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("answer [" + c.answer.value_or("<null>") + "]");
        // Removed before each case, because a file left by an earlier case would win over the
        // answer.
        std::filesystem::remove(file);
        EXPECT_EQ(networkCheck(c.answer, errors), c.address);
        EXPECT_EQ(readFile(), c.fileAfter);
    }
    EXPECT_TRUE(errors.texts.empty());
}

// Once created, the file's first line is returned even when a later answer differs, and the file
// is not rewritten.
TEST_F(NetworkCheckTest, CreatedFileIsNeverRewritten) {
    EXPECT_EQ(networkCheck(std::string("10.0.0.1"), errors), "10.0.0.1");
    EXPECT_EQ(networkCheck(std::string("10.0.0.2"), errors), "10.0.0.1");
    EXPECT_EQ(readFile(), "10.0.0.1\r\n");
    EXPECT_TRUE(errors.texts.empty());
}

struct FileCase {
    std::string content;  // SetupRede.Ini before the check
    std::string address;  // expected, for the answer "192.168.0.10"
};

// An existing file's first line is used untrimmed if it has at least six characters after
// trimming; a blank first line falls back to the answer; one to five characters give no address at
// all, not the answer.
TEST_F(NetworkCheckTest, SettingsFileWithUsableAnswer) {
    const FileCase cases[] = {
        {"10.0.0.5\r\n", "10.0.0.5"},               // the file wins
        {" 10.0.0.5 \r\nresto\r\n", " 10.0.0.5 "},  // untrimmed, only the first line
        {"abcdef", "abcdef"},                       // six characters, no line end
        {"\r\n10.0.0.5\r\n", "192.168.0.10"},       // blank first line: the answer
        {"   \t\r\n", "192.168.0.10"},
        {"", "192.168.0.10"},  // empty file
        {"a\r\n", ""},         // 1 to 5 characters: no address
        {" abcde \r\n", ""},
        {"10.0.0.5\n", "10.0.0.5"},  // LF alone ends a line too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("file [" + c.content + "]");
        writeFile(c.content);
        EXPECT_EQ(networkCheck(std::string("192.168.0.10"), errors), c.address);
        EXPECT_EQ(readFile(), c.content);  // left unchanged
    }
    EXPECT_TRUE(errors.texts.empty());
}

// An unusable answer gives an empty address without consulting the file, even though it holds a
// usable one.
TEST_F(NetworkCheckTest, UnusableAnswerIgnoresTheFile) {
    writeFile("10.0.0.5\r\n");
    for (const char* answer : {"nil", "12345", ""}) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(networkCheck(std::string(answer), errors), "");
    }
    EXPECT_EQ(networkCheck(std::nullopt, errors), "");
    EXPECT_EQ(readFile(), "10.0.0.5\r\n");
    EXPECT_TRUE(errors.texts.empty());
}

// A failed creation reports exactly one message naming SetupRede.Ini and still returns the answer
// as given.
TEST_F(NetworkCheckTest, FileThatCannotBeCreatedShowsErrorAndKeepsAnswer) {
    // A folder where the file should be.
    std::filesystem::create_directory(file);
    EXPECT_EQ(networkCheck(std::string(" 10.0.0.1"), errors), " 10.0.0.1");
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_NE(errors.texts[0].find("SetupRede.Ini"), std::string::npos) << errors.texts[0];
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() + "/SetupRede.Ini"));

    // An install folder that does not exist.
    ::setenv("VELMORA_BARES", folder.file("missing").c_str(), 1);
    // A missing install folder is reported too and is not created.
    EXPECT_EQ(networkCheck(std::string("10.0.0.22"), errors), "10.0.0.22");
    EXPECT_EQ(errors.texts.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
}

TEST_F(NetworkCheckTest, FileThatCannotBeReadShowsErrorAndKeepsAnswer) {
    // Mode 0 makes the file unreadable unless the process reads regardless of permissions; then a
    // link to /proc/self/mem gives a file that exists but fails on reading.
    writeFile("10.0.0.5\r\n");
    ::chmod(file.c_str(), 0);
    if (::access(file.c_str(), R_OK) == 0) {
        // Rights that read any file: a file that exists but fails on reading.
        std::filesystem::remove(file);
        std::filesystem::create_symlink("/proc/self/mem", file);
    }
    EXPECT_EQ(networkCheck(std::string("192.168.0.10"), errors), "192.168.0.10");
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_NE(errors.texts[0].find("SetupRede.Ini"), std::string::npos) << errors.texts[0];
}

// A blank address yields the local database path; otherwise the address, untrimmed, is joined to
// that path with ':'.
TEST(MainDatabaseText, LocalPathOrAddressColonPath) {
    ::setenv("VELMORA_BARES", "/opt/bares", 1);
    EXPECT_EQ(paths::mainDatabaseText(""), "/opt/bares/VELMGUSTEL16.FDB");
    EXPECT_EQ(paths::mainDatabaseText("   "), "/opt/bares/VELMGUSTEL16.FDB");
    EXPECT_EQ(paths::mainDatabaseText("10.0.0.1"), "10.0.0.1:/opt/bares/VELMGUSTEL16.FDB");
    EXPECT_EQ(paths::mainDatabaseText("10.0.0.1 "), "10.0.0.1 :/opt/bares/VELMGUSTEL16.FDB");
    EXPECT_EQ(paths::mainDatabaseText(" servidor"), " servidor:/opt/bares/VELMGUSTEL16.FDB");
    ::unsetenv("VELMORA_BARES");
}

}  // namespace
}  // namespace gustel
