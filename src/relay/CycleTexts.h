#pragma once
// The texts a relay cycle writes to the status line and the log: the
// backlog's progress, the cycle's summary, the rows set aside, the waits.
#include <cstddef>
#include <string>

#include "data/Statements.h"
#include "platform/Regional.h"
#include "relay/Relay.h"

namespace gustel {

// The text of a cycle that printed tickets it could not record.
inline constexpr const char* kRecordsWaiting = "Banco do tablet sem espa\xE7o: tickets em espera";
// The status of a cycle that went on without the main database.
inline constexpr const char* kMainWaiting =
    "Banco principal indispon\xEDvel: tickets continuam, itens aguardando";
// The same while it does not answer at all (its calls fail by the limits).
inline constexpr const char* kMainSilent =
    "Banco principal sem resposta: tickets continuam, itens aguardando";
inline constexpr const char* kNoAnswer = "n\xE3o respondeu";

// Why a row without a usable key is set aside: "id ausente" (null) or "id
// repetido" (another pending row has it).
std::string keylessReason(const sql::OrderRow& row);
// The log line of such a row: "Linha 7 do tablet separada: id repetido
// (mesa 000012, P1 Suco)".
std::string keylessRowText(const sql::OrderRow& row);

// "10.000": a count with its thousands grouped, by the regional separator's
// counterpart.
std::string countText(size_t n, const RegionalSettings& regional);

// The status line's text while a backlog is relayed ("Repassando itens
// pendentes: 3.875 de 10.000"); empty when none is.
std::string backlogText(const RelayStatus::Backlog& backlog, const RegionalSettings& regional);

// The log line of a cycle that relayed a backlog: the items copied of those
// pending at its start, the time taken and the pace.
std::string backlogDoneText(const RelayStatus::Cycle& done, size_t backlogTotal,
                            const RegionalSettings& regional);

// The log line of a cycle that did something: items, kitchen tickets and
// bills, and the time taken.
std::string cycleText(const RelayStatus::Cycle& done);

// The log line of a kitchen ticket sent.
std::string ticketSentText(const std::string& table, const std::string& waiterName, int slot,
                           const std::string& destination, size_t items, bool possibleRepeat,
                           const std::string& note);

// The log line of the first batch whose records could not be written.
std::string recordsWaitingText(size_t items, const std::string& error);

// "3 itens", "1 item".
std::string itemsText(size_t items);

}  // namespace gustel
