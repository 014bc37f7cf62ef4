/*
 * The default constructor delegates with the network check window, and DataModuleCreate opens the
 * main database at the address that check returns, keeping any failure text.
 */
#include "startup/UnitLogon.h"

#include "data/Credentials.h"
#include "startup/UnitErro.h"
#include "startup/UnitVerRede.h"

namespace gustel {

namespace {
// One instance for the program's life, because runCheck keeps a reference to it.
GeneralErrorMessages generalErrors;
}  // namespace

TLogon::TLogon(RegionalSettings regional, QObject* parent)
    : TLogon(regional, Parts{[] { return TFormVerRede::runCheck(generalErrors); }}, parent) {}

TLogon::TLogon(RegionalSettings regional, Parts parts, QObject* parent)
    : QObject(parent), Logon("", db::kUser, db::kPassword, regional) {
    DataModuleCreate(parts);
}

void TLogon::DataModuleCreate(const Parts& parts) {
    if (parts.networkCheck) serverAddress = parts.networkCheck();
    serverFailure = openMainDatabase(Logon, serverAddress);
}

}  // namespace gustel
