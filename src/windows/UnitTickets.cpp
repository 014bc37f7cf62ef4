#include "windows/UnitTickets.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "output/QtPrinters.h"
#include "platform/Log.h"
#include "platform/QtCodec.h"
#include "platform/QtGeneralError.h"
#include "relay/Journal.h"
#include "relay/Keywords.h"
#include "relay/TestSlip.h"
#include "relay/TicketRecords.h"
#include "windows/QtProgramIcon.h"
#include "windows/TicketRows.h"

namespace gustel {

namespace {

constexpr int kRefreshMs = 5000;
constexpr int kTicketColumns = 40;
constexpr int kIdRole = Qt::UserRole;
constexpr int kStateRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
// The first entry of the destination list: the ticket's own destination (a
// kitchen ticket's slot as the main window says it now), or for a test slip
// the slot's.
const char* const kOwnDestination = "(destino pr\xF3prio)";

QColor standOutColour(char state) { return state == 'F' ? QColor(255, 199, 199) : QColor(255, 232, 160); }

std::optional<int32_t> selectedId(const QTableWidget* list) {
    const auto rows = list->selectionModel() ? list->selectionModel()->selectedRows() : QModelIndexList{};
    if (rows.isEmpty()) return std::nullopt;
    const QTableWidgetItem* item = list->item(rows.first().row(), 0);
    if (!item) return std::nullopt;
    return item->data(kIdRole).toInt();
}

int rowOf(const QTableWidget* list, int32_t id) {
    for (int i = 0; i < list->rowCount(); ++i)
        if (list->item(i, 0) && list->item(i, 0)->data(kIdRole).toInt() == id) return i;
    return -1;
}

void setRow(QTableWidget* list, int row, const std::vector<std::string>& columns) {
    for (size_t c = 0; c < columns.size() && static_cast<int>(c) < list->columnCount(); ++c) {
        auto* item = new QTableWidgetItem(toQString(columns[c]));
        item->setToolTip(item->text());
        list->setItem(row, static_cast<int>(c), item);
    }
}

}  // namespace

TFormTickets::TFormTickets(TicketsHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), hooks_(std::move(hooks)) {
    setupUi(this);
    setWindowIcon(programIcon());
    TicketText->setFont(ticketFont("Lucida Console", 10));
    // Wide enough for a ticket's lines (up to 40 characters) beside its
    // scroll bar.
    TicketText->setMinimumWidth(
        QFontMetrics(TicketText->font()).horizontalAdvance(QString(kTicketColumns, 'M')) +
        TicketText->verticalScrollBar()->sizeHint().width() + 2 * TicketText->frameWidth() + 12);
    // The columns start narrow enough for the list and the ticket's text to
    // share a small screen; a text longer than its column ends in "..." and
    // shows whole as the cell's tip.
    // Number, time, table, slot, state and attempts whole, in the bold
    // letters of a waiting ticket; kind, waiter and destination narrow.
    QFont bold = TicketList->font();
    bold.setBold(true);
    const QFontMetrics boldWidth(bold);
    auto fit = [&](QTableWidget* list, int c, const char* widest) {
        const int header =
            list->horizontalHeader()->fontMetrics().horizontalAdvance(list->horizontalHeaderItem(c)->text());
        list->setColumnWidth(c,
                             std::max(header, boldWidth.horizontalAdvance(QString::fromLatin1(widest))) + 14);
    };
    fit(TicketList, 0, "00000");
    fit(TicketList, 1, "00/00/0000 00:00:00");
    fit(TicketList, 3, "0000000");
    fit(TicketList, 5, "5/2");
    fit(TicketList, 7, "aguardando");
    fit(TicketList, 8, "00");
    TicketList->setColumnWidth(2, 84);
    TicketList->setColumnWidth(4, 64);
    TicketList->setColumnWidth(6, 96);
    TicketList->horizontalHeaderItem(8)->setToolTip(QStringLiteral("Tentativas"));
    fit(SetAsideList, 0, "00000");
    fit(SetAsideList, 1, "00/00/0000 00:00:00");
    fit(SetAsideList, 2, "0000000");
    SetAsideList->setColumnWidth(3, 200);
    fit(BillList, 0, "0000000");
    fit(BillList, 1, "aguardando itens");
    BillList->setColumnWidth(2, 200);
    for (QTableWidget* list : {TicketList, SetAsideList, BillList}) {
        list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 8);
        list->setTextElideMode(Qt::ElideRight);
        list->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    }
    // The list takes what the window gains; the text keeps its width.
    TicketSplitter->setStretchFactor(0, 1);
    TicketSplitter->setStretchFactor(1, 0);
    TicketSplitter->setCollapsible(0, false);
    TicketSplitter->setCollapsible(1, false);
    fillDestinations(true);

    connect(TicketList, &QTableWidget::itemSelectionChanged, this, &TFormTickets::ticketSelected);
    connect(SetAsideList, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto chosen = selectedSetAsideRow();
        // A row without a usable key goes on by itself once its id is unique.
        RetryButton->setEnabled(chosen && *chosen > 0);
        DiscardRowButton->setEnabled(chosen.has_value());
    });
    connect(ReprintButton, &QPushButton::clicked, this, &TFormTickets::reprintButtonClick);
    connect(DiscardButton, &QPushButton::clicked, this, &TFormTickets::discardButtonClick);
    connect(TestButton, &QPushButton::clicked, this, &TFormTickets::testButtonClick);
    connect(RetryButton, &QPushButton::clicked, this, &TFormTickets::retryButtonClick);
    connect(DiscardRowButton, &QPushButton::clicked, this, &TFormTickets::discardRowButtonClick);
    connect(TryNowButton, &QPushButton::clicked, this, &TFormTickets::tryNowButtonClick);
    connect(TryBillButton, &QPushButton::clicked, this, &TFormTickets::tryNowButtonClick);
    connect(BillList, &QTableWidget::itemSelectionChanged, this,
            [this] { TryBillButton->setEnabled(!BillList->selectedItems().isEmpty()); });
    connect(RefreshButton, &QPushButton::clicked, this, [this] {
        fillDestinations(selectedKind_ != 'B');
        refresh();
    });
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

    RefreshTimer = new QTimer(this);
    RefreshTimer->setObjectName("RefreshTimer");
    RefreshTimer->setInterval(kRefreshMs);
    connect(RefreshTimer, &QTimer::timeout, this, [this] {
        // Not while a modal window (an error, the preview) waits for the
        // operator: it may belong to a relay cycle under way. The next tick
        // refreshes.
        if (!QApplication::activeModalWidget()) refresh();
    });

    ReprintButton->setEnabled(false);
    DiscardButton->setEnabled(false);
    RetryButton->setEnabled(false);
    DiscardRowButton->setEnabled(false);
    TryNowButton->setEnabled(false);
    TryBillButton->setEnabled(false);
}

TFormTickets::~TFormTickets() { RefreshTimer->stop(); }

void TFormTickets::placeBeside(const QRect& mainFrame, std::optional<QRect> area) {
    if (!area) {
        QScreen* screen = QGuiApplication::screenAt(mainFrame.center());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        area = screen->availableGeometry();
    }
    // The frame's margins as the window system draws them (none before the
    // window was first shown: a few pixels kept for them).
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(16, 40);
    const QSize wanted(1000, 700);
    const QSize fits(std::max(minimumWidth(), std::min(wanted.width(), area->width() - frame.width())),
                     std::max(minimumHeight(), std::min(wanted.height(), area->height() - frame.height())));
    resize(fits);
    const int outerWidth = fits.width() + frame.width();
    const int outerHeight = fits.height() + frame.height();
    int x;
    if (mainFrame.right() + 1 + outerWidth <= area->right() + 1)
        x = mainFrame.right() + 1;  // on the right of the main window
    else if (mainFrame.left() - outerWidth >= area->left())
        x = mainFrame.left() - outerWidth;  // on its left
    else
        x = area->right() + 1 - outerWidth;  // no room beside it: against the screen's right edge
    x = std::max(x, area->left());
    int y = std::min(mainFrame.top(), area->bottom() + 1 - outerHeight);
    y = std::max(y, area->top());
    move(x, y);
}

void TFormTickets::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fillDestinations(selectedKind_ != 'B');
    refresh();
    RefreshTimer->start();
}

void TFormTickets::hideEvent(QHideEvent* event) {
    RefreshTimer->stop();
    QWidget::hideEvent(event);
}

void TFormTickets::atRelay(std::function<WindowStep(const RelayParts&, RelayState&)> work,
                           std::function<void(const std::string&)> failed) {
    if (!hooks_.onRelay) return;
    QPointer<TFormTickets> self(this);
    hooks_.onRelay([self, work = std::move(work), failed = std::move(failed)](const RelayParts& parts,
                                                                                RelayState& relay) {
        WindowStep then;
        try {
            then = work(parts, relay);
        } catch (const std::exception& e) {
            then = [failed, text = std::string(e.what())] {
                if (failed) failed(text);
            };
        }
        if (self && then) QMetaObject::invokeMethod(self.data(), then);
    });
}

// The records read where the relay is, then listed here.
void TFormTickets::refresh() {
    atRelay(
        [this](const RelayParts& parts, RelayState& relay) -> WindowStep {
            std::vector<TicketRow> tickets;
            ensureJournal(parts.tabletDb, relay.status);
            for (const TicketRecord& r : recentTickets(parts.tabletDb, kListLimit))
                tickets.push_back(ticketRow(r, parts.outputs.regional));
            std::vector<SetAsideRow> setAside = setAsideRows(parts.tabletDb);
            return [this, tickets = std::move(tickets), setAside = std::move(setAside),
                    bills = relay.status.billsHeld] { showLists(tickets, setAside, bills); };
        },
        [this](const std::string& error) {
            tell("N\xE3o foi poss\xEDvel ler os tickets: " + error, true);
            readFailed_ = true;
        });
}

void TFormTickets::showLists(const std::vector<TicketRow>& tickets, const std::vector<SetAsideRow>& setAside,
                             const std::vector<RelayStatus::HeldBill>& bills) {
    if (readFailed_) tell("");
    readFailed_ = false;

    const auto ticket = selectedTicket();
    {
        const QSignalBlocker block(TicketList);
        TicketList->clearContents();
        TicketList->setRowCount(static_cast<int>(tickets.size()));
        for (size_t i = 0; i < tickets.size(); ++i) {
            const TicketRow& t = tickets[i];
            const int row = static_cast<int>(i);
            setRow(TicketList, row, t.columns);
            QTableWidgetItem* first = TicketList->item(row, 0);
            first->setData(kIdRole, t.id);
            first->setData(kStateRole, QChar::fromLatin1(t.state));
            first->setData(kKindRole, QChar::fromLatin1(t.kind));
            if (!ticketStandsOut(t.state)) continue;
            for (int c = 0; c < TicketList->columnCount(); ++c) {
                QTableWidgetItem* item = TicketList->item(row, c);
                item->setBackground(standOutColour(t.state));
                item->setForeground(QColor(0, 0, 0));
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
        }
        if (ticket) {
            const int row = rowOf(TicketList, *ticket);
            if (row >= 0) TicketList->selectRow(row);
        }
    }
    ticketSelected();

    const auto aside = selectedSetAsideRow();
    {
        const QSignalBlocker block(SetAsideList);
        SetAsideList->clearContents();
        SetAsideList->setRowCount(static_cast<int>(setAside.size()));
        for (size_t i = 0; i < setAside.size(); ++i) {
            setRow(SetAsideList, static_cast<int>(i), setAside[i].columns);
            SetAsideList->item(static_cast<int>(i), 0)->setData(kIdRole, setAside[i].tabletId);
        }
        if (aside) {
            const int row = rowOf(SetAsideList, *aside);
            if (row >= 0) SetAsideList->selectRow(row);
        }
    }
    setAside_ = setAside;
    const auto chosen = selectedSetAsideRow();
    RetryButton->setEnabled(chosen && *chosen > 0);
    DiscardRowButton->setEnabled(chosen.has_value());
    SetAsideBox->setTitle(toQString("Linhas do tablet separadas (" + std::to_string(setAside.size()) + ")"));

    // The bill requests held at the last cycle, as the relay left them.
    const int billRow = BillList->currentRow();
    const QString billTable =
        billRow >= 0 && BillList->item(billRow, 0) ? BillList->item(billRow, 0)->text() : QString();
    {
        const QSignalBlocker block(BillList);
        BillList->clearContents();
        BillList->setRowCount(static_cast<int>(bills.size()));
        for (size_t i = 0; i < bills.size(); ++i) {
            const auto& b = bills[i];
            const int row = static_cast<int>(i);
            setRow(BillList, row,
                   {b.mesa, b.failing ? "falhou" : "aguardando itens", b.destination, b.reason});
            if (b.failing)
                for (int c = 0; c < BillList->columnCount(); ++c) {
                    BillList->item(row, c)->setBackground(standOutColour('F'));
                    BillList->item(row, c)->setForeground(QColor(0, 0, 0));
                }
            if (!billTable.isEmpty() && toQString(b.mesa) == billTable) BillList->selectRow(row);
        }
    }
    TryBillButton->setEnabled(!BillList->selectedItems().isEmpty());
    BillsBox->setTitle(toQString("Contas em espera (" + std::to_string(bills.size()) + ")"));
}

void TFormTickets::selectTicket(int32_t id) {
    const int row = rowOf(TicketList, id);
    if (row >= 0)
        TicketList->selectRow(row);
    else
        TicketList->clearSelection();
}

std::optional<int32_t> TFormTickets::selectedTicket() const { return selectedId(TicketList); }

std::optional<int32_t> TFormTickets::selectedSetAsideRow() const { return selectedId(SetAsideList); }

// The selection changed, or the list was read again: the text shown
// follows the selected ticket, and the actions its state.
void TFormTickets::ticketSelected() {
    const auto id = selectedTicket();
    if (!id) {
        selectedState_ = 0;
        ReprintButton->setEnabled(false);
        DiscardButton->setEnabled(false);
        TryNowButton->setEnabled(false);
        TicketText->clear();
        shownTicket_.reset();
        return;
    }
    const QTableWidgetItem* first = TicketList->item(rowOf(TicketList, *id), 0);
    selectedState_ = static_cast<char>(first->data(kStateRole).toChar().toLatin1());
    const char kind = static_cast<char>(first->data(kKindRole).toChar().toLatin1());
    if (kind != selectedKind_) fillDestinations(kind != 'B');
    selectedKind_ = kind;
    ReprintButton->setEnabled(true);
    DiscardButton->setEnabled(ticketStandsOut(selectedState_));
    TryNowButton->setEnabled(selectedState_ == 'W');
    if (shownTicket_ != id) showTicket(*id);
}

void TFormTickets::showTicket(int32_t id) {
    shownTicket_ = id;
    atRelay(
        [this, id](const RelayParts& parts, RelayState&) -> WindowStep {
            const TicketRecord record = loadTicket(parts.tabletDb, id);
            std::string text;
            for (size_t i = 0; i < record.ticket.lines.size(); ++i)
                text += (i ? "\n" : "") + record.ticket.lines[i];
            return [this, id, text] {
                if (shownTicket_ == id) TicketText->setPlainText(toQString(text));
            };
        },
        [this, id](const std::string& error) {
            if (shownTicket_ != id) return;
            TicketText->clear();
            shownTicket_.reset();
            tell("N\xE3o foi poss\xEDvel ler o ticket " + std::to_string(id) + ": " + error, true);
        });
}

// The same entries as the main window's selectors: those of the bill
// check's for a bill check, those of the kitchen printers' otherwise. The
// choice stays when the new list has it.
void TFormTickets::fillDestinations(bool kitchen) {
    // The print system is asked where the relay is: a slow one never holds
    // this window.
    atRelay(
        [this, kitchen](const RelayParts& parts, RelayState&) -> WindowStep {
            return [this, kitchen, printers = parts.outputs.printers.names()] {
                listDestinations(kitchen, printers);
            };
        },
        [this](const std::string& error) {
            tell("N\xE3o foi poss\xEDvel ler as impressoras: " + error, true);
        });
}

void TFormTickets::listDestinations(bool kitchen, const std::vector<std::string>& printers) {
    const QString chosen = DestinationBox->currentText();
    const QSignalBlocker block(DestinationBox);
    DestinationBox->clear();
    DestinationBox->addItem(toQString(kOwnDestination));
    // A reprint goes to paper: the kitchen screen shows first sendings only.
    for (const std::string& entry : destinationEntries(printers, kitchen))
        if (entry != keywords::kScreen) DestinationBox->addItem(toQString(entry));
    const int index = DestinationBox->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
    DestinationBox->setCurrentIndex(index >= 0 ? index : 0);
}

std::string TFormTickets::chosenDestination() const {
    if (DestinationBox->currentIndex() <= 0) return {};
    return fromQString(DestinationBox->currentText());
}

// Sends the selected ticket again ("Reimprimir"), preceded by the reprint
// marker and its original date and time.
void TFormTickets::reprintButtonClick() {
    const auto id = selectedTicket();
    if (!id) return;
    const std::string number = std::to_string(*id);
    atRelay(
        [this, id = *id, number, destination = chosenDestination()](const RelayParts& parts,
                                                                    RelayState& relay) -> WindowStep {
            const SendingResult result =
                reprintTicket(parts.tabletDb, parts.outputs, parts.destinations, relay.memo1, id, destination);
            countTickets(parts.tabletDb, relay.status);
            return [this, number, result] {
                if (result.sent)
                    tell("Ticket " + number + " reimpresso: " + result.destination +
                         (result.note.empty() ? "" : " (" + result.note + ")"));
                else
                    tell("A reimpress\xE3o do ticket " + number + " falhou: " + result.destination + ": " +
                             result.error,
                         true);
                refresh();
            };
        },
        [this](const std::string& error) {
            showError(error);
            refresh();
        });
}

// Ends a waiting or failed ticket ("Descartar"), once the operator says so:
// it is no longer sent.
void TFormTickets::discardButtonClick() {
    const auto id = selectedTicket();
    if (!id || !ticketStandsOut(selectedState_)) return;
    const int row = rowOf(TicketList, *id);
    const std::string table =
        row >= 0 && TicketList->item(row, 3) ? fromQString(TicketList->item(row, 3)->text()) : std::string();
    if (!confirm("Descartar o ticket " + std::to_string(*id) +
                 (table.empty() ? "" : " (mesa " + table + ")") +
                 "?\nEle n\xE3o ser\xE1 mais enviado \xE0 impressora. Os itens dele continuam na conta da "
                 "mesa no sistema."))
        return;
    atRelay(
        [this, id = *id](const RelayParts& parts, RelayState& relay) -> WindowStep {
            discardTicket(parts.tabletDb, id);
            countTickets(parts.tabletDb, relay.status);
            return [this, id] {
                tell("Ticket " + std::to_string(id) + " descartado: n\xE3o ser\xE1 enviado");
                refresh();
            };
        },
        [this](const std::string& error) {
            showError(error);
            refresh();
        });
}

// A test slip on the kitchen printer chosen ("Testar"), to the destination
// chosen or to that printer's own.
void TFormTickets::testButtonClick() {
    const int slot = SlotBox->currentIndex() + 1;
    atRelay(
        [this, slot, destination = chosenDestination()](const RelayParts& parts,
                                                         RelayState& relay) -> WindowStep {
            const SendingResult result =
                sendTestSlip(parts.outputs, parts.destinations, relay.memo2, slot, destination);
            return [this, result] {
                if (result.sent)
                    tell("Folha de teste enviada: " + result.destination +
                         (result.note.empty() ? "" : " (" + result.note + ")"));
                else
                    tell("A folha de teste falhou: " +
                             (result.destination.empty() ? "" : result.destination + ": ") + result.error,
                         true);
            };
        },
        [this](const std::string& error) { showError(error); });
}

// The set-aside row goes back to the relay ("Tentar de novo"): the next cycle
// takes it like a new row. It is read again first: a row that would be set
// aside again at once stays where it is, and the message line says why.
void TFormTickets::retryButtonClick() {
    const auto id = selectedSetAsideRow();
    if (!id) return;
    if (*id < 0) {
        tell("Linha sem id \xFAnico: corrija o id no tablet; ela segue sozinha quando o id for \xFAnico",
             true);
        return;
    }
    atRelay(
        [this, id = *id](const RelayParts& parts, RelayState& relay) -> WindowStep {
            db::Connection& tablet = parts.tabletDb;
            const auto& columns = relay.mainColumnsKept;
            if (const auto refusal = retryRefusal(tablet, id, columns ? &*columns : nullptr))
                return [this, id, refusal = *refusal] {
                    tell("A linha " + std::to_string(id) + " do tablet continua separada: " + refusal, true);
                };
            retrySetAsideRow(tablet, id);
            return [this, id] {
                tell("Linha " + std::to_string(id) + " do tablet volta ao pr\xF3ximo ciclo");
                refresh();
            };
        },
        [this](const std::string& error) {
            showError(error);
            refresh();
        });
}

// The set-aside row is removed from the tablet database ("Descartar"), once
// the operator says so: its order never reaches the system.
void TFormTickets::discardRowButtonClick() {
    const auto id = selectedSetAsideRow();
    if (!id) return;
    const int row = rowOf(SetAsideList, *id);
    const std::string table = fromQString(SetAsideList->item(row, 2)->text());
    const std::string product = fromQString(SetAsideList->item(row, 3)->text());
    const std::string number = fromQString(SetAsideList->item(row, 0)->text());
    if (!confirm("Descartar a linha " + number + " do tablet (mesa " + table + ", " + product +
                 ")?\nEla sai do banco do tablet e o pedido n\xE3o chega ao sistema."))
        return;
    const auto shown = std::find_if(setAside_.begin(), setAside_.end(),
                                    [&](const SetAsideRow& r) { return r.tabletId == *id; });
    std::optional<db::Statement> byValues;
    // Exactly the row shown: by its values, never another with its id.
    if (shown != setAside_.end() && shown->keyless) byValues = sql::removeRowWithValues(*shown->keyless);
    atRelay(
        [this, id = *id, number, byValues](const RelayParts& parts, RelayState&) -> WindowStep {
            if (byValues)
                db::exec(parts.tabletDb, *byValues);
            else
                discardSetAsideRow(parts.tabletDb, id);
            return [this, number] {
                tell("Linha " + number + " do tablet descartada");
                refresh();
            };
        },
        [this](const std::string& error) {
            showError(error);
            refresh();
        });
}

// The message line: what became of the operator's last action. A new text
// goes to the log too.
void TFormTickets::tell(const std::string& text, bool failure) {
    const QString shown = toQString(text);
    if (!text.empty() && shown != MessageLine->text()) logLine("Tickets: " + text);
    MessageLine->setText(shown);
    MessageLine->setToolTip(shown);
    MessageLine->setStyleSheet(failure ? "color: #B00000;" : "color: #1B5E20;");
}

void TFormTickets::showError(const std::string& text) {
    if (hooks_.showError)
        hooks_.showError(text);
    else
        showGeneralError(text);
}

bool TFormTickets::confirm(const std::string& text) {
    if (hooks_.confirm) return hooks_.confirm(text);
    return askOperator(text, "Descartar", "Cancelar");
}

// A cycle at once: waiting tickets and bills are tried again now, not at
// the relay's next turn; the list shows what came of it.
void TFormTickets::tryNowButtonClick() {
    if (!hooks_.tryNow) return;
    std::optional<int32_t> ticket;
    QString billTable;
    if (sender() == TryBillButton) {
        const int row = BillList->currentRow();
        if (row >= 0 && BillList->item(row, 0)) billTable = BillList->item(row, 0)->text();
    } else {
        ticket = selectedTicket();
    }
    tell("Tentando agora...");
    // A destination found down tries the ticket all the same: every try
    // counts.
    if (hooks_.onRelay) hooks_.onRelay([](const RelayParts&, RelayState& relay) { relay.failOver.tryNow = true; });
    QPointer<TFormTickets> self(this);
    hooks_.tryNow([self, ticket, billTable] {
        if (self) self->tellTried(ticket, billTable);
    });
}

void TFormTickets::tellTried(std::optional<int32_t> ticket, const QString& billTable) {
    refresh();
    atRelay(
        [this, ticket, table = fromQString(billTable)](const RelayParts& parts, RelayState& relay) -> WindowStep {
            if (ticket) {
                const TicketRecord record = loadTicket(parts.tabletDb, *ticket);
                if (record.state == 'S') return [this] { tell("Enviado"); };
                return [this, error = record.error] {
                    tell("N\xE3o enviado: " + (error.empty() ? std::string("aguardando") : error), true);
                };
            }
            for (const RelayStatus::HeldBill& b : relay.status.billsHeld)
                if (b.mesa == table) return [this, reason = b.reason] { tell("N\xE3o enviada: " + reason, true); };
            return [this] { tell("Enviada"); };
        },
        [this](const std::string& error) { tell("N\xE3o foi poss\xEDvel ler o ticket: " + error, true); });
}

}  // namespace gustel
