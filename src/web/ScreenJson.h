#pragma once
// The kitchen screen's messages as JSON (UTF-8 once written), made from
// values alone: the cards, the screen's state for one slot or all, the beat
// and the short answers of the actions. Tablet texts go in as JSON strings,
// never as markup.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>
#include <ctime>
#include <string>
#include <vector>

#include "web/ScreenTickets.h"

namespace gustel::web {

// The bumped tickets a state lists (of its slot).
inline constexpr int kBumpedShown = 10;

// A card: the ticket's header values, its times (hh:mm and milliseconds
// since the epoch), "falha" when its paper was not printed, "pronto_em" and
// "pronto_hora" once bumped, and its items.
QJsonObject cardJson(const ScreenCard& card);

// What a state says besides the tickets.
struct ScreenView {
    int yellowMinutes = 5, redMinutes = 10;
    bool pinSet = false;      // the actions are possible
    QString computer;         // the computer the program runs on
    std::string tabletError;  // why the tablet database could not be read ("" when it could)
    std::string establishment;
    std::string role = "ativo";  // the relay's role between two computers, as /status gives it
    std::string roleText;
};

// The screen's state ("tipo": "estado") for a slot (-1: every slot): its
// open tickets, at most kBumpedShown of its bumped ones, the open items'
// totals by product and the times from ticket to "Pronto" of the hour
// before `now`.
QJsonObject screenState(const ScreenView& view, const std::vector<ScreenCard>& open,
                        const std::vector<ScreenCard>& bumped, int slot, std::time_t now);

// The slot a screen's address asks for: ?imp=N, one slot (0 to 5); none or
// anything else, every slot (-1).
int slotOf(const QUrlQuery& query);

// The beat every screen gets ("tipo": "pulso").
QJsonObject beatJson();

// The message as sent: with "agora", the time of sending in milliseconds
// since the epoch, compact.
QByteArray withTime(QJsonObject message, qint64 nowMs);

// A refused request's answer ({"erro": text}, text in UTF-8) and a done
// action's ({"ok": true}).
QJsonObject errorJson(const char* text);
QJsonObject okJson();

}  // namespace gustel::web
