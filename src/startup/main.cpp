// Program entry: single instance, the data module with the main database,
// the main window, the event loop.
#include <QApplication>
#include <QGuiApplication>
#include <string>

#include "output/QtPrinters.h"
#include "output/UnitVisao.h"
#include "platform/ClientLibrary.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/QtGeneralError.h"
#include "platform/Regional.h"
#include "relay/RelayCycle.h"
#include "settings/QtProgramIcon.h"
#include "settings/UnitPalms.h"
#include "startup/LogPlace.h"
#include "startup/ProgramValues.h"
#include "startup/QtSingleInstance.h"
#include "startup/QtTermination.h"
#include "startup/UnitLogon.h"
#include "startup/UnitVerRede.h"

using namespace gustel;

namespace {

// Question 1, decoded; empty when asking fails.
std::string askEstablishmentName() {
    std::string name;
    if (auto answer = clientlib::ask(1))
        if (auto decoded = clientlib::decodeName(*answer)) name = *decoded;
    programValues().establishmentName = name;
    return name;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(programIcon());

    // A running instance with its title set is brought to the front; this
    // start then ends before it touches the library, a file or a database.
    const QString title = QString::fromLatin1(kApplicationTitle);
    QtSingleInstance single(title);
    if (single.askRunningInstanceToFront()) return 0;
    // Recognisable from the moment the main window's creation sets the title.
    auto listenWhenTitled = [&] {
        if (QGuiApplication::applicationDisplayName() == title) single.listen();
    };
    QObject::connect(&app, &QGuiApplication::applicationDisplayNameChanged, &single, listenWhenTitled);
    QObject::connect(&app, &QCoreApplication::applicationNameChanged, &single, listenWhenTitled);

    endOnTerminationSignals();
    const LogPlace log = openProgramLog();
    logLine("Programa iniciado; pasta de instala\xE7\xE3o " + paths::installFolder());
    if (log.installFolderMissing)
        logLine("A pasta de instala\xE7\xE3o n\xE3o existe (VELMORA_BARES); registro em " +
                (log.file.empty() ? std::string("nenhum arquivo") : log.file));
    struct Ended {
        ~Ended() { logLine("Programa encerrado"); }
    } ended;

    const RegionalSettings regional = RegionalSettings::fromSystem();
    GeneralErrorMessages errors;

    TLogon logon(regional);

    QtPrinters printers;
    QtPreviewWindow preview;
    SystemClock clock;
    PalmsHooks hooks;
    hooks.networkCheck = [&errors] { TFormVerRede::runCheck(errors); };
    hooks.establishmentName = askEstablishmentName;
    // After "Abortar" no cycle runs, even inside a message box still open
    // at the end of start-up.
    hooks.relayCycle = [](const RelayParts& parts, RelayState& relay) {
        if (!programValues().endRequested) runRelayCycle(parts, relay);
    };
    hooks.showError = [](const std::string& text) { showGeneralError(text); };

    TFormPalms palms(logon.Logon, printers, preview, clock, regional, hooks);
    single.setWindow(&palms);
    listenWhenTitled();

    palms.show();
    // "Abortar" in the connection error window: start-up has run to its end,
    // the program ends before any relay cycle.
    if (programValues().endRequested) return 0;
    return app.exec();
}
