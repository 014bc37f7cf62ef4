/*
 * Validates the program's settings before a save, and returns the first problem found as a message
 * for the user.
 */
#include "settings/ProgramSettings.h"

namespace gustel {

// Only ASCII digits count: "1234" and "12345678" pass, while "123", "123456789" and "12a4" fail.
bool validPin(const std::string& pin) {
    if (pin.size() < 4 || pin.size() > 8) return false;
    for (char c : pin)
        if (c < '0' || c > '9') return false;
    return true;
}

bool validPort(int port) { return port >= 0 && port <= 65535; }

std::optional<std::string> ProgramSettings::problem() const {
    if (!validPort(screen.port)) return "A porta da tela deve ser um n\xFAmero de 0 a 65535";
    // An empty PIN is accepted, and only one that is set is checked.
    if (!screen.pin.empty() && !validPin(screen.pin)) return "O PIN da cozinha deve ter de 4 a 8 d\xEDgitos";
    if (screen.yellowMinutes < 1 || screen.yellowMinutes > 1440)
        return "O tempo do amarelo deve ser de 1 a 1440 minutos";
    if (screen.redMinutes < 1 || screen.redMinutes > 1440)
        return "O tempo do vermelho deve ser de 1 a 1440 minutos";
    // Equal limits pass, so amber 10 and red 10 is valid, while amber 10 and red 8 is refused.
    if (screen.redMinutes < screen.yellowMinutes) return "O vermelho deve vir depois do amarelo";
    if (backup.seconds < 0 || backup.seconds > kMaxFailOverSeconds)
        return "O tempo at\xE9 a impressora reserva deve ser de 0 a 3600 segundos";
    if (backup.lateMinutes < 0 || backup.lateMinutes > kMaxLateMinutes)
        return "O tempo at\xE9 o ticket atrasado deve ser de 0 a 1440 minutos";
    return std::nullopt;
}

}  // namespace gustel
