#pragma once
// The tickets window TFormTickets: the recent kitchen tickets and bill
// checks, newest first, with their state (waiting and failed ones stand
// out); the text of the one selected, as printed; reprinting it to its own
// destination or to another, discarding a waiting or failed one; a test
// slip on a kitchen printer; the tablet rows set aside, tried again or
// discarded. It is not modal: the relay runs while it is open. It reads the
// records when it is shown, on "Atualizar" and every few seconds while it is
// visible.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "relay/Relay.h"
#include "windows/TicketRows.h"
#include "ui_UnitTickets.h"

class QTimer;

namespace gustel {

struct TicketsHooks {
    // Runs work where the relay is (its thread), with its parts as the main
    // window holds them now (connections, destinations, outputs) and the
    // relay itself (its status and the copies of the settings files). The
    // window never touches a connection: what work finds comes back to it
    // as a queued call.
    std::function<void(std::function<void(const RelayParts&, RelayState&)> work)> onRelay;
    // "Tentar agora": a relay cycle at once, which tries every waiting
    // ticket and bill again; done is called once that cycle has ended (at
    // once when none runs), and the window reads the records then.
    std::function<void(std::function<void()> done)> tryNow;
    // The general error handler (a message box by default).
    std::function<void(const std::string&)> showError;
    // Asks before a tablet row is removed or a ticket discarded; true to go
    // on (a message box with "Descartar" and "Cancelar" by default).
    std::function<bool(const std::string&)> confirm;
};

class TFormTickets : public QWidget, public Ui::FormTickets {
    Q_OBJECT

public:
    // The number of tickets listed.
    static constexpr int kListLimit = 200;

    explicit TFormTickets(TicketsHooks hooks, QWidget* parent = nullptr);
    ~TFormTickets() override;

    // A size that fits the screen holding mainFrame (the main window's frame),
    // and a place beside it when there is room there; otherwise inside that
    // screen. area: the screen's available area, when not the screen's own.
    void placeBeside(const QRect& mainFrame, std::optional<QRect> area = std::nullopt);

    // Reads the records again; the selection stays on the same ticket and
    // row when they are still listed.
    void refresh();
    void selectTicket(int32_t id);
    std::optional<int32_t> selectedTicket() const;
    std::optional<int32_t> selectedSetAsideRow() const;

    // Handlers.
    void reprintButtonClick();
    void discardButtonClick();
    void testButtonClick();
    void retryButtonClick();
    void discardRowButtonClick();
    void tryNowButtonClick();

    // Reads the records again every few seconds while the window is visible.
    QTimer* RefreshTimer;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ticketSelected();
    void showTicket(int32_t id);
    void fillDestinations(bool kitchen);
    void listDestinations(bool kitchen, const std::vector<std::string>& printers);
    void showLists(const std::vector<TicketRow>& tickets, const std::vector<SetAsideRow>& setAside,
                   const std::vector<RelayStatus::HeldBill>& bills);
    // The destination chosen; empty for the ticket's (or the slot's) own.
    std::string chosenDestination() const;
    void tell(const std::string& text, bool failure = false);
    // What came of "Tentar agora" for the ticket or the bill's table tried.
    void tellTried(std::optional<int32_t> ticket, const QString& billTable);
    void showError(const std::string& text);
    bool confirm(const std::string& text);

    // Runs work where the relay is; the window function it returns runs
    // here afterwards (when the window is still there). An exception of
    // work comes back as failed(text).
    using WindowStep = std::function<void()>;
    void atRelay(std::function<WindowStep(const RelayParts&, RelayState&)> work,
                 std::function<void(const std::string&)> failed);

    TicketsHooks hooks_;
    std::vector<SetAsideRow> setAside_;   // as listed
    std::optional<int32_t> shownTicket_;  // whose text TicketText holds
    char selectedState_ = 0;
    char selectedKind_ = 'K';
    bool readFailed_ = false;  // the message line says the last reading failed
};

}  // namespace gustel
