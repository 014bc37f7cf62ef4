#pragma once
// The options window TFormOpcoes: the program's own settings
// (gustel-tablet.ini, ProgramSettings): the kitchen screen's port,
// address, PIN and age limits, with the screen's address as a link and as a
// QR code for a kitchen tablet's camera; the backup destination of each
// kitchen printer slot 1..5 (BackupBox1..BackupBox5: the list of the
// kitchen selectors, or any text such as an address), the seconds before
// the backup takes over (FailOverBox) and the minutes after which a ticket
// is marked late (LateBox). reserva/imp0 (slot 0 never prints) is kept as
// the file holds it. "Gravar" checks and writes the
// file and signals saved(); "Cancelar" closes without writing. Not modal.
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>

#include "settings/ProgramSettings.h"

class QComboBox;

namespace gustel {

namespace Ui {
class FormOpcoes;
}

class TFormOpcoes : public QWidget {
    Q_OBJECT

public:
    explicit TFormOpcoes(std::string settingsFile, QWidget* parent = nullptr);
    ~TFormOpcoes() override;

    // Reads the file into the controls again.
    void load();
    // The entries the backup boxes offer (the kitchen selectors' list);
    // their texts stay.
    void setDestinationList(const QStringList& entries);
    // The values in the controls.
    ProgramSettings values() const;
    // The kitchen screen's address for the values shown ("" when off).
    QString screenAddress() const;

    void SaveButtonClick();
    void CancelButtonClick();

signals:
    void saved();

private:
    void showAddress();
    QComboBox* backupBox(int slot) const;

    std::string file_;
    ProgramSettings loaded_;
    std::unique_ptr<Ui::FormOpcoes> ui_;
};

// This computer's address as a kitchen tablet reaches it: the first IPv4
// address of an interface that is up and not the loopback one; 127.0.0.1
// when there is none.
QString localNetworkAddress();

}  // namespace gustel
