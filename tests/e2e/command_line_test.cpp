// The built program on the command line, without a display (no DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM): --help and --version answer in
// Portuguese and end with 0; an unknown option or an argument says so and
// ends with 2. Nothing of Qt's comes out: no window is tried.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "Programs.h"
#include "TestDatabases.h"

using namespace gustel;

namespace {

// The exit status and the captured output and error text of one run; status stays -1 until it is
// set.
struct Ended {
    int status = -1;
    std::string out, err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a missing file gives an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Ended run(const test::TestFolder& folder, const std::string& args) {
    const std::string out = folder.file("out"), err = folder.file("err");
    // exec replaces the shell with env, which removes the display variables and sets a UTF-8 C
    // locale and VELMORA_BARES to the test folder; the program's stdout and stderr land in the
    // folder's out and err files.
    const std::string line =
        "exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C.UTF-8 VELMORA_BARES=" +
        folder.path() + " " + test::binaryDir() + "/gustel-tablet " + args + " >" + out + " 2>" + err;
    Ended r;
    // The status is whatever runToEnd reports for the shell, which by then is the program itself.
    r.status = test::runToEnd({"/bin/sh", "-c", line}, {});
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

// The version of the changelog's latest entry.
std::string changelogVersion() {
    std::ifstream in(std::string(GUSTEL_SOURCE_DIR) + "/packaging/changelog.in");
    std::string first;
    std::getline(in, first);
    std::smatch m;
    // Captures the digits and dots between "gustel-tablet (" and the first dash. Any other first
    // line gives an empty string, which the test rejects.
    return std::regex_search(first, m, std::regex(R"(^gustel-tablet \(([0-9.]+)-[0-9]+\))")) ? m[1].str()
                                                                                             : "";
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay) {
    test::TestFolder folder;
    for (const std::string option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const Ended r = run(folder, option);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // rfind at position 0 only matches a prefix, so this checks that the output starts with
        // the usage line.
        EXPECT_EQ(r.out.rfind("Uso: gustel-tablet [op\xC3\xA7\xC3\xA3o]\n", 0), 0u) << r.out;
        for (const char* part : {"--version", "/cozinha", "VELMORA_BARES", "agora: ", "man gustel-tablet",
                                 "configura\xC3\xA7\xC3\xB5"
                                 "es"})
            EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
        // The help text must name the data folder taken from VELMORA_BARES.
        EXPECT_NE(r.out.find(folder.path()), std::string::npos) << r.out;
    }
    const std::string version = changelogVersion();
    ASSERT_FALSE(version.empty());
    const Ended r = run(folder, "--version");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "gustel-tablet " + version + "\n");
    EXPECT_EQ(r.err, "");
}

TEST(CommandLine, AnUnknownOptionOrArgumentEndsWithTwo) {
    test::TestFolder folder;
    struct Case {
        std::string args, said;
    };
    for (const Case& c :
         std::vector<Case>{{"--ajuda", "op\xC3\xA7\xC3\xA3o desconhecida: --ajuda"},
                           {"-x", "op\xC3\xA7\xC3\xA3o desconhecida: -x"},
                           {"-style fusion --versao", "op\xC3\xA7\xC3\xA3o desconhecida: --versao"},
                           {"cozinha", "argumento inesperado: cozinha"}}) {
        SCOPED_TRACE(c.args);
        const Ended r = run(folder, c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        // Errors leave stdout empty: stderr gets one line naming the problem, then a pointer to
        // --help.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "gustel-tablet: " + c.said +
                             "\nUse \"gustel-tablet --help\" para ver as op\xC3\xA7\xC3\xB5"
                             "es.\n");
    }
}
