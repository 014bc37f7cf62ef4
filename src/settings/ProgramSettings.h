#pragma once
// The program's own settings file, gustel-tablet.ini beside ImpPalm.INI: the
// settings the program adds to the system's (the kitchen screen's port,
// address, PIN and age limits; the backup destinations of the kitchen
// printer slots, the fail-over and late limits). INI format, read and written with QSettings
// (QtProgramSettings.cpp); a missing file or key means the default, a value
// that cannot be used also means the default. Every key of the file is read
// and written here, and only here.
#include <optional>
#include <string>

#include "relay/Destinations.h"

namespace gustel {

// The kitchen screen (web server): keys of the group "tela".
struct ScreenSettings {
    int port = 8085;        // tela/porta: 0 = no server
    std::string address;    // tela/endereco: empty = every address
    std::string pin;        // tela/pin: 4 to 8 digits; empty = the screen only shows
    int yellowMinutes = 5;  // tela/amarelo: a ticket this old turns amber
    int redMinutes = 10;    // tela/vermelho: and this old, red
};

// Keys of the groups "reserva" and "atraso" (BackupSettings):
//   reserva/imp0 .. reserva/imp5  the backup destination of printer slot
//                                 0..5 (empty = none)
//   reserva/segundos              0..3600, default 20
//   atraso/minutos                0..1440 (0 = never marked), default 10
inline constexpr int kMaxFailOverSeconds = 3600;
inline constexpr int kMaxLateMinutes = 1440;

class ProgramSettings {
public:
    ScreenSettings screen;
    BackupSettings backup;
    // regional/localidade: the locale whose formats tickets and bills take
    // (such as pt_BR); empty for the session's (RegionalSettings::forTickets).
    // Read only: written by hand, kept by a save.
    std::string regionalLocale;

    // Reads the file (default values for what it lacks or holds unusable).
    static ProgramSettings load(const std::string& file);
    // Writes every key, safely (a temporary file renamed over the old one);
    // keys of other groups stay as they are. Throws std::runtime_error
    // when the file cannot be written.
    void save(const std::string& file) const;

    // Why the values cannot be saved, in Portuguese; none when they can.
    std::optional<std::string> problem() const;
};

// A PIN the screen takes: 4 to 8 digits.
bool validPin(const std::string& pin);
// A port number: 0 (no server) to 65535.
bool validPort(int port);

}  // namespace gustel
