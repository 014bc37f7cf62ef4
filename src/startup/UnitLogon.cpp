#include "startup/UnitLogon.h"

#include "data/Credentials.h"
#include "startup/ProgramValues.h"
#include "startup/UnitErro.h"
#include "startup/UnitVerRede.h"

namespace gustel {

namespace {
GeneralErrorMessages generalErrors;
}  // namespace

TLogon::TLogon(RegionalSettings regional, QObject* parent)
    : TLogon(regional,
             Parts{[] { return TFormVerRede::runCheck(generalErrors); },
                   [](const std::string& address, const std::string& error) {
                       return TFormErro::showFor(address, error);
                   },
                   &generalErrors},
             parent) {}

TLogon::TLogon(RegionalSettings regional, Parts parts, QObject* parent)
    : QObject(parent), Logon("", db::kUser, db::kPassword, regional) {
    DataModuleCreate(parts);
}

void TLogon::DataModuleCreate(const Parts& parts) {
    const std::string address = parts.networkCheck ? parts.networkCheck() : programValues().serverAddress;
    MessageBox& errors = parts.errors ? *parts.errors : static_cast<MessageBox&>(generalErrors);
    if (openMainDatabase(Logon, address, parts.errorWindow, errors)) programValues().endRequested = true;
}

}  // namespace gustel
