// Shows the main window on its own, for looking at it and for screenshots:
//   palms-preview [--quit-after SECONDS]
// The tablet database and ImpPalm.INI come from the install folder
// (VELMORA_BARES); the printers are a fixed sample list and no relay cycle
// runs.
#include <QApplication>
#include <QTimer>

#include "Doubles.h"
#include "PreviewTool.h"
#include "data/Credentials.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/QtGeneralError.h"
#include "windows/UnitPalms.h"

namespace {

struct SamplePrinters : gustel::Printers {
    std::vector<std::string> names() override { return {"Impressora Caixa", "Impressora Cozinha"}; }
    void print(int, const std::vector<std::string>&, const std::string&, int) override {}
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int quitAfter = gustel::tools::quitAfterSeconds(argc, argv);

    SamplePrinters printers;
    gustel::test::NoPreview preview;
    gustel::SystemClock clock;
    gustel::db::Connection mainDb(gustel::paths::mainDatabaseText(""), gustel::db::kUser,
                                  gustel::db::kPassword);
    gustel::PalmsHooks hooks;
    hooks.networkCheck = [] {};
    hooks.establishmentName = [] { return std::string("Restaurante Bom Sabor"); };
    hooks.showError = [](const std::string& text) { gustel::logLine(text); };

    gustel::TFormPalms form(mainDb, printers, preview, clock, gustel::RegionalSettings::fixed(), hooks);
    form.show();
    // Ended as the system ends it: without the question "Fechar" asks (a
    // quit would close the window, which asks).
    if (quitAfter > 0) QTimer::singleShot(quitAfter * 1000, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
