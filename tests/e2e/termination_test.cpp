// The built program ended by the system: SIGTERM (logout, shutdown, a
// service manager) and SIGHUP (the session that started it went away) end
// it at once and cleanly, without the question "Fechar" asks, also while its
// failure box is open (started without the tablet database), its lease given
// back on connections the database client did not close first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "InstallFolder.h"
#include "Programs.h"
#include "TestDatabases.h"

using namespace gustel;

namespace {

using test::Program;
using test::waitFor;

TEST(Termination, SignalsEndTheProgramWithoutAsking) {
    struct Case {
        int signal;
        bool tablet;  // false: started without the tablet database, its failure box open
    };
    const Case cases[] = {{SIGTERM, true}, {SIGTERM, false}, {SIGHUP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.tablet ? "" : ", no tablet database"));
        test::TestFolder folder;
        test::TestFolder run;  // the session's runtime folder (socket)
        ::chmod(run.path().c_str(), 0700);
        std::string mainText;
        auto env = test::prepareInstallFolder(folder, folder.file("cozinha1.txt"), mainText);
        env.push_back("XDG_RUNTIME_DIR=" + run.path());
        if (c.tablet) test::createDatabase("tablet", folder.file("VELMPALMS.FDB"));
        Program program(folder.file("program.log"), env);
        // Up: the window made (the single-instance socket listens once the
        // title is set) and its first messages written.
        const std::string socket = run.file("Interface_Gustel_Tablet");
        ASSERT_TRUE(waitFor([&] { return access(socket.c_str(), F_OK) == 0; }, 60)) << program.output();
        // With the tablet database: the relay active, its lease taken (the
        // database client attached by then, and took the signals for itself).
        const std::string ready = c.tablet ? "Repasse ativo neste computador" : "banco do tablet: ";
        ASSERT_TRUE(waitFor([&] { return program.output().find(ready) != std::string::npos; }, 30))
            << program.output();
        sleep(1);  // in its event loop
        ASSERT_TRUE(program.running()) << program.output();

        kill(program.pid, c.signal);
        ASSERT_TRUE(waitFor([&] { return !program.running(); }, 10)) << "still running\n" << program.output();
        ASSERT_TRUE(WIFEXITED(program.status)) << program.status;
        EXPECT_EQ(WEXITSTATUS(program.status), 0);
        const std::string out = program.output();
        EXPECT_NE(out.find("Programa encerrado"), std::string::npos) << out;
        EXPECT_EQ(out.find("encerrado pelo operador"), std::string::npos) << out;
        // The lease given back on connections still open: another computer
        // would take over at once, not 15 s later. None stands by here.
        if (c.tablet) {
            EXPECT_NE(out.find("Repasse encerrado\n"), std::string::npos) << out;
            EXPECT_EQ(out.find("outro computador"), std::string::npos) << out;
        }
        EXPECT_EQ(out.find("connection shutdown"), std::string::npos) << out;
        EXPECT_NE(access(socket.c_str(), F_OK), 0);  // left as a clean end leaves it
    }
}

}  // namespace
