// Two main windows on one tablet database, as on two computers: the first
// holds the lease and relays, the second stands by and says so on its status
// line, runs no cycle, and takes over at its next look once the first one
// is closed by the operator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "CycleHooks.h"
#include "Doubles.h"
#include "HostControls.h"
#include "PalmsControls.h"
#include "TestDatabases.h"
#include "platform/QtCodec.h"
#include "relay/Lease.h"
#include "host/QtRelayLease.h"
#include "windows/UnitPalms.h"

using namespace gustel;

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

struct Window {
    std::vector<std::string> cycles;
    std::unique_ptr<TFormPalms> form;
    QString status() const { return test::ui(form.get()).RelayStatusLine->text(); }
};

class Standby : public ::testing::Test, protected test::PalmsParts {
protected:
    std::string tabletText;

    void SetUp() override {
        setenv("VELMORA_BARES", folder.path().c_str(), 1);
        tabletText = test::createDatabase("tablet", folder.file("VELMPALMS.FDB"));
    }

    void make(Window& w) {
        PalmsHooks hooks;
        hooks.establishmentName = [] { return std::string("Bar"); };
        hooks.relayCycleSteps = test::wholeCycle([&w](const RelayParts&, RelayState&) { w.cycles.push_back("cycle"); });
        hooks.showError = [](const std::string&) {};
        hooks.confirm = [](const std::string&) { return true; };
        w.form =
            std::make_unique<TFormPalms>(mainDb, printers, preview, clock, RegionalSettings::fixed(), hooks);
        w.form->setMessageBox(&messages);
    }
};

}  // namespace

TEST_F(Standby, SecondWindowStandsByUntilTheFirstIsClosed) {
    testing::internal::CaptureStderr();
    Window first, second;
    make(first);
    make(second);
    ASSERT_NE(first.form->relayLease(), nullptr);
    EXPECT_EQ(first.form->relayLease()->lease().role(), RelayRole::Active);
    EXPECT_EQ(second.form->relayLease()->lease().role(), RelayRole::Standby);
    const std::string host = first.form->relayLease()->lease().holder().computer.empty()
                                 ? second.form->relayLease()->lease().holder().computer
                                 : first.form->relayLease()->lease().holder().computer;
    EXPECT_TRUE(second.status().startsWith(toQString("Em espera (ativo: " + host + ", desde ")))
        << second.status().toStdString();
    EXPECT_NE(first.status().indexOf(u8("\nAtivo · Principal: ")), -1) << first.status().toStdString();

    // The standby's cycle timer runs no cycle; the active one's does.
    test::cycle(*second.form);
    test::cycle(*first.form);
    EXPECT_TRUE(second.cycles.empty());
    EXPECT_EQ(first.cycles.size(), 1u);

    // Closed by the operator: the lease is given up at once, and the
    // standby takes over at its next look (within 5 s) with a cycle.
    first.form->show();
    first.form->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.cycles.empty(); }, 6000));
    EXPECT_EQ(second.form->relayLease()->lease().role(), RelayRole::Active);
    EXPECT_NE(second.status().indexOf(u8("\nAtivo · ")), -1) << second.status().toStdString();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Repasse liberado para outro computador"), std::string::npos) << log;
    EXPECT_NE(log.find("no lugar de "), std::string::npos) << log;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
