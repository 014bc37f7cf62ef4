#include "startup/QtProgram.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <string>

#include "data/Credentials.h"
#include "data/Firebird.h"
#include "output/QtPrinters.h"
#include "platform/ClientLibrary.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/QtGeneralError.h"
#include "platform/Regional.h"
#include "platform/Text.h"
#include "relay/Keywords.h"
#include "relay/RelayCycle.h"
#include "settings/ProgramSettings.h"
#include "startup/CommandLine.h"
#include "startup/LogPlace.h"
#include "startup/MainDatabase.h"
#include "startup/ProgramValues.h"
#include "startup/QtSingleInstance.h"
#include "startup/QtTermination.h"
#include "startup/UnitErro.h"
#include "startup/UnitLogon.h"
#include "startup/UnitVerRede.h"
#include "web/KitchenServer.h"
#include "web/ScreenWarning.h"
#include "windows/QtProgramIcon.h"
#include "windows/UnitPalms.h"
#include "windows/UnitVisao.h"

namespace gustel {

namespace {

// Question 1, decoded; empty when asking fails.
std::string askEstablishmentName(ProgramValues& values) {
    std::string name;
    if (auto answer = clientlib::ask(1))
        if (auto decoded = clientlib::decodeName(*answer)) name = *decoded;
    values.establishmentName = name;
    return name;
}

// The relay's state as the web server reports it.
web::StatusSnapshot statusSnapshot(const TFormPalms& palms, const ProgramValues& values) {
    const RelayView& relay = palms.relayView();
    web::StatusSnapshot s;
    s.establishment = values.establishmentName;
    if (relay.leaseEnabled || !relay.roleText.empty()) {
        s.role = relay.role == RelayRole::Standby ? "em espera" : "ativo";
        s.roleText = relay.roleText;
    }
    s.paused = relay.failures > 0;
    s.error = relay.lastError;
    s.nextCycleSeconds = palms.secondsToNextCycle();
    s.cycleDone = relay.status.cycleDone;
    s.lastCycle = relay.status.lastCycle;
    s.ticketsWaiting = relay.status.ticketsWaiting;
    s.ticketsFailed = relay.status.ticketsFailed;
    s.rowsSetAside = relay.status.rowsSetAside;
    s.mainDatabase = palms.mainDatabaseState();
    s.tabletDatabase = palms.tabletDatabaseState();
    for (const DestinationState& d : palms.destinationStates())
        s.destinations.push_back({d.name, d.error.empty(), d.error});
    return s;
}

// The kitchen selectors' texts, for the screen's warning.
std::vector<std::string> kitchenDestinations(const TFormPalms& palms) {
    std::vector<std::string> out;
    for (int slot = 1; slot <= 5; ++slot) out.push_back(palms.destinations().kitchenDestination(slot, 1));
    out.push_back(palms.destinations().kitchenDestination(5, 2));
    return out;
}

}  // namespace

int runProgram(int argc, char* argv[], const ProgramBuild& build) {
    // --help, --version and a wrong option are answered without a display.
    if (const auto status = answerCommandLine(argc, argv, stdout, stderr)) return *status;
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

    ProgramValues values;
    endOnTerminationSignals(values.endRequested);
    // The database client takes these signals at its first attach: they
    // come back to the program after every attach.
    db::setAfterAttach(keepTerminationSignals);
    const LogPlace log = openProgramLog();
    logLine("Programa iniciado; pasta de instala\xE7\xE3o " + paths::installFolder());
    if (log.installFolderMissing)
        logLine("A pasta de instala\xE7\xE3o n\xE3o existe (VELMORA_BARES); registro em " +
                (log.file.empty() ? std::string("nenhum arquivo") : log.file));
    struct Ended {
        ~Ended() { logLine("Programa encerrado"); }
    } ended;

    // The formats of tickets and bills: gustel-tablet.ini's locale, or the
    // session's (pt_BR's for a session without a language).
    std::string regionalNote;
    const RegionalSettings regional = RegionalSettings::forTickets(
        ProgramSettings::load(paths::programSettingsFile()).regionalLocale, regionalNote);
    if (!regionalNote.empty()) logLine(regionalNote);
    GeneralErrorMessages errors;

    TLogon logon(regional);
    values.serverAddress = logon.serverAddress;

    // The kitchen screen and the health pages: a guest of the relay, on a
    // thread of its own.
    web::KitchenServer screen(paths::tabletDatabaseText());
    ScreenSettings screenSettings = ProgramSettings::load(paths::programSettingsFile()).screen;
    screen.apply(screenSettings);
    TFormPalms* palmsWindow = nullptr;

    QtPrinters printers;
    QtPreviewWindow preview;
    SystemClock clock;
    PalmsHooks hooks;
    hooks.networkCheck = [&errors, &values] { values.serverAddress = TFormVerRede::runCheck(errors); };
    hooks.establishmentName = [&values] { return askEstablishmentName(values); };
    hooks.programEnding = [&values] { return values.endRequested.load(); };
    hooks.lease = build.lease;
    // After "Abortar" no cycle runs, even inside a message box still open
    // at the end of start-up.
    hooks.relayCycleSteps = [&screen, &values](const RelayParts& parts, RelayState& relay) -> std::function<bool()> {
        screen.cycleStarting();
        if (values.endRequested) return {};
        auto run = std::make_shared<RelayCycleRun>(parts, relay);
        return [run, &values] { return values.endRequested || run->step(kCycleStepBudget); };
    };
    hooks.cycleEnded = [&] {
        const RelayView& relay = palmsWindow->relayView();
        screen.cycleEnded(relay.failures > 0, relay.status.current.items, relay.status.current.tickets,
                          statusSnapshot(*palmsWindow, values));
    };
    hooks.statusWarning = [&]() -> std::string {
        return palmsWindow ? web::screenWarning(kitchenDestinations(*palmsWindow), screenSettings.port,
                                                screen.error(), screen.withoutScreen())
                           : std::string();
    };
    hooks.optionsSaved = [&] {
        screenSettings = ProgramSettings::load(paths::programSettingsFile()).screen;
        screen.apply(screenSettings);
    };
    hooks.showError = [](const std::string& text) { showGeneralError(text); };
    hooks.roleChanged = [&] {
        // On the relay's thread: the window's view comes after it.
        if (palmsWindow)
            QMetaObject::invokeMethod(palmsWindow, [&] { screen.setSnapshot(statusSnapshot(*palmsWindow, values)); });
    };

    TFormPalms palms(logon.Logon, printers, preview, clock, regional, hooks);
    palmsWindow = &palms;
    palms.host().post([&screen](const RelayParts&, RelayState& relay) {
        relay.ticketsRecorded = [&screen] { screen.ticketsRecorded(); };
    });
    screen.setSnapshot(statusSnapshot(palms, values));
    single.setWindow(&palms);
    listenWhenTitled();

    palms.show();
    if (values.endRequested) return 0;

    // The server address did not open: the connection error window, which
    // does not hold the relay. It tries the server every 5 s and closes once
    // it answers; "Conectar" falls back to the local path (on the relay's
    // thread, which owns the connection), "Abortar" ends the program.
    if (logon.serverFailure) {
        TFormErro::Retry retry;
        retry.serverAnswers = [text = logon.Logon.databaseText(), regional] {
            db::Connection probe(text, db::kUser, db::kPassword, regional);
            probe.connect();
            return true;
        };
        retry.conectar = [&palms] {
            QPointer<TFormPalms> window(&palms);
            palms.host().post([window](const RelayParts& parts, RelayState&) {
                if (auto failure = fallBackToLocalPath(parts.mainDb))
                    QMetaObject::invokeMethod(window.data(), [text = *failure] { showGeneralError(text); });
            });
        };
        retry.abortar = [&palms, &values] {
            logLine("Programa encerrado: Abortar na janela de conex\xE3o");
            values.endRequested = true;
            palms.close();
        };
        TFormErro::whileRetrying(values.serverAddress, *logon.serverFailure, std::move(retry));
    }
    return app.exec();
}

}  // namespace gustel
