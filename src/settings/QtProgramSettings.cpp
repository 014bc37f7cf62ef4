// ProgramSettings' file: QSettings in INI format.
#include <QSettings>
#include <stdexcept>

#include "platform/QtCodec.h"
#include "settings/ProgramSettings.h"

namespace gustel {

namespace {

// A key that is missing, not a whole number after trimming, or outside low..high yields otherwise:
// with 0..65535, " 8090 " gives 8090 and "70000" gives the default.
int intOr(const QSettings& s, const char* key, int otherwise, int low, int high) {
    bool ok = false;
    const int v = s.value(QString::fromLatin1(key)).toString().trimmed().toInt(&ok);
    return ok && v >= low && v <= high ? v : otherwise;
}

// Slot 0 gives "reserva/imp0", and this same name is used by both load and save.
QString backupKey(size_t slot) { return QStringLiteral("reserva/imp%1").arg(slot); }

// A text value; one written by hand with a comma, which the format reads as
// a list, as written.
std::string textOf(const QSettings& s, const QString& key) {
    const QVariant v = s.value(key);
    // A hand-written value such as "a,b" is read back by QSettings as a list, and is joined again
    // to "a,b".
    const QString text =
        v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    return fromQString(text.trimmed());
}

}  // namespace

ProgramSettings ProgramSettings::load(const std::string& file) {
    ProgramSettings out;
    const ScreenSettings defaults;
    QSettings s(toQString(file), QSettings::IniFormat);
    // The defaults come from a default-built ScreenSettings, so each field keeps its default when
    // its key is unusable.
    out.screen.port = intOr(s, "tela/porta", defaults.port, 0, 65535);
    out.screen.address = fromQString(s.value(QStringLiteral("tela/endereco")).toString().trimmed());
    const std::string pin = fromQString(s.value(QStringLiteral("tela/pin")).toString().trimmed());
    // A PIN that is not 4 to 8 digits is dropped, which leaves the screen without one rather than
    // refusing the file.
    out.screen.pin = validPin(pin) ? pin : std::string();
    out.screen.yellowMinutes = intOr(s, "tela/amarelo", defaults.yellowMinutes, 1, 1440);
    out.screen.redMinutes = intOr(s, "tela/vermelho", defaults.redMinutes, 1, 1440);
    // A red limit set before the amber one is raised to it: amber 12 and red 8 load as 12 and 12.
    if (out.screen.redMinutes < out.screen.yellowMinutes) out.screen.redMinutes = out.screen.yellowMinutes;
    const BackupSettings backupDefaults;
    // Each slot of backups reads its own key, and a missing key becomes the empty text, which
    // means no backup.
    for (size_t slot = 0; slot < out.backup.backups.size(); ++slot)
        out.backup.backups[slot] = textOf(s, backupKey(slot));
    out.backup.seconds = intOr(s, "reserva/segundos", backupDefaults.seconds, 0, kMaxFailOverSeconds);
    out.backup.lateMinutes = intOr(s, "atraso/minutos", backupDefaults.lateMinutes, 0, kMaxLateMinutes);
    // The locale is only read: save never sets it, so QSettings keeps the file's existing value on
    // a save.
    out.regionalLocale = textOf(s, QStringLiteral("regional/localidade"));
    return out;
}

void ProgramSettings::save(const std::string& file) const {
    QSettings s(toQString(file), QSettings::IniFormat);
    s.setValue(QStringLiteral("tela/porta"), screen.port);
    s.setValue(QStringLiteral("tela/endereco"), toQString(screen.address));
    s.setValue(QStringLiteral("tela/pin"), toQString(screen.pin));
    s.setValue(QStringLiteral("tela/amarelo"), screen.yellowMinutes);
    s.setValue(QStringLiteral("tela/vermelho"), screen.redMinutes);
    for (size_t slot = 0; slot < backup.backups.size(); ++slot)
        s.setValue(backupKey(slot), toQString(backup.backups[slot]));
    s.setValue(QStringLiteral("reserva/segundos"), backup.seconds);
    s.setValue(QStringLiteral("atraso/minutos"), backup.lateMinutes);
    // The status is checked only after sync has written the file, so a failed write throws with
    // the file's path.
    s.sync();
    if (s.status() != QSettings::NoError) throw std::runtime_error("N\xE3o foi poss\xEDvel gravar " + file);
}

}  // namespace gustel
