/*
 * Builds the kitchen screen's JSON messages from plain values. cardJson turns one ScreenCard into
 * an object, and screenState filters the open and bumped cards by slot, adds the product totals
 * and ready times, and copies the view's fields. withTime stamps a message with "agora" and
 * serialises it compactly, and the small builders give the beat and the actions' answers.
 */
#include "web/ScreenJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>
#include <cstdio>

#include "platform/QtCodec.h"

namespace gustel::web {

namespace {

// localSeconds gives seconds, which are widened to qint64 before the multiplication by 1000.
qint64 epochMs(const std::tm& t) { return static_cast<qint64>(localSeconds(t)) * 1000; }

QString hhmm(const std::tm& t) {
    char b[8];
    // Two-digit hour and minute: hour 9 and minute 5 give "09:05". Five characters and the
    // terminator fit in the buffer.
    std::snprintf(b, sizeof b, "%02d:%02d", t.tm_hour, t.tm_min);
    return QString::fromLatin1(b);
}

// A text, or null when there is none.
QJsonValue textOrNull(const std::string& text) {
    // An empty text becomes JSON null rather than "".
    return text.empty() ? QJsonValue() : QJsonValue(toQString(text));
}

QJsonObject itemJson(const ScreenItem& i) {
    QJsonObject j;
    // The quantity goes out as the text it is stored as.
    j[QStringLiteral("qtd")] = toQString(i.quantity);
    j[QStringLiteral("cod")] = toQString(i.code);
    j[QStringLiteral("produto")] = toQString(i.product);
    QJsonArray lines;
    for (const auto& line : i.complement) lines.append(toQString(line));
    j[QStringLiteral("compl")] = lines;
    return j;
}

}  // namespace

QJsonObject cardJson(const ScreenCard& c) {
    QJsonObject o;
    o[QStringLiteral("id")] = c.id;
    o[QStringLiteral("mesa")] = toQString(c.table);
    o[QStringLiteral("garcom")] = toQString(c.waiter);
    o[QStringLiteral("imp")] = c.slot;
    o[QStringLiteral("hora")] = hhmm(c.moment);
    o[QStringLiteral("criado")] = epochMs(c.moment);
    o[QStringLiteral("falha")] = c.notPrinted();
    // Only bumped cards carry "pronto_em" and "pronto_hora"; open cards lack both keys.
    if (c.bumped) {
        o[QStringLiteral("pronto_em")] = epochMs(c.bumpedAt);
        o[QStringLiteral("pronto_hora")] = hhmm(c.bumpedAt);
    }
    QJsonArray items;
    for (const ScreenItem& i : c.items) items.append(itemJson(i));
    o[QStringLiteral("itens")] = items;
    return o;
}

QJsonObject screenState(const ScreenView& view, const std::vector<ScreenCard>& open,
                        const std::vector<ScreenCard>& bumped, int slot, std::time_t now) {
    QJsonObject o;
    o[QStringLiteral("tipo")] = QStringLiteral("estado");
    o[QStringLiteral("imp")] = slot;
    o[QStringLiteral("amarelo")] = view.yellowMinutes;
    o[QStringLiteral("vermelho")] = view.redMinutes;
    o[QStringLiteral("pin")] = view.pinSet;
    o[QStringLiteral("computador")] = view.computer;
    o[QStringLiteral("erro")] = textOrNull(view.tabletError);
    o[QStringLiteral("casa")] = toQString(view.establishment);
    o[QStringLiteral("papel")] = toQString(view.role);
    o[QStringLiteral("papel_texto")] = textOrNull(view.roleText);
    // Copies of the open cards that pass the slot filter, so the totals cover exactly the cards
    // listed.
    std::vector<ScreenCard> shown;
    QJsonArray tickets, done;
    for (const ScreenCard& c : open)
        if (slot < 0 || c.slot == slot) {
            tickets.append(cardJson(c));
            shown.push_back(c);
        }
    for (const ScreenCard& c : bumped)
        if ((slot < 0 || c.slot == slot) && done.size() < kBumpedShown) done.append(cardJson(c));
    QJsonArray totals;
    for (const ProductTotal& t : productTotals(shown)) {
        QJsonObject j;
        j[QStringLiteral("produto")] = toQString(t.product);
        // Quantities are formatted with ',' as the decimal separator.
        j[QStringLiteral("qtd")] = QString::fromStdString(formatQuantity(t.quantity, ','));
        totals.append(j);
    }
    // The times are computed from the whole bumped list for the slot, not from the ten listed.
    const ReadyTimes ready = readyTimes(bumped, now, slot);
    QJsonObject times;
    times[QStringLiteral("n")] = ready.count;
    // The times are rounded to whole seconds, halves away from zero.
    times[QStringLiteral("media_s")] = std::round(ready.meanSeconds);
    times[QStringLiteral("maior_s")] = std::round(ready.longestSeconds);
    o[QStringLiteral("tempos")] = times;
    o[QStringLiteral("tickets")] = tickets;
    o[QStringLiteral("prontos")] = done;
    o[QStringLiteral("tudo")] = totals;
    return o;
}

int slotOf(const QUrlQuery& query) {
    bool ok = false;
    // "?imp=3" gives 3; a missing value, "?imp=x" or "?imp=7" gives -1.
    const int n = query.queryItemValue(QStringLiteral("imp")).toInt(&ok);
    return ok && n >= 0 && n <= 5 ? n : -1;
}

QJsonObject beatJson() {
    QJsonObject o;
    o[QStringLiteral("tipo")] = QStringLiteral("pulso");
    return o;
}

// Taken by value, so the caller's object stays without "agora". ScreenSockets compares states on
// that object.
QByteArray withTime(QJsonObject o, qint64 nowMs) {
    o[QStringLiteral("agora")] = nowMs;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QJsonObject errorJson(const char* text) {
    QJsonObject o;
    o[QStringLiteral("erro")] = QString::fromUtf8(text);
    return o;
}

QJsonObject okJson() {
    QJsonObject o;
    o[QStringLiteral("ok")] = true;
    return o;
}

}  // namespace gustel::web
