#pragma once
// The options window TFormOpcoes: the program's own settings
// (gustel-tablet.ini, ProgramSettings): for now the kitchen screen's port,
// address, PIN and age limits, with the screen's address as a link and as a
// QR code for a kitchen tablet's camera. "Gravar" checks and writes the
// file and signals saved(); "Cancelar" closes without writing. Not modal.
#include <QWidget>
#include <memory>
#include <string>

#include "settings/ProgramSettings.h"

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

    std::string file_;
    ProgramSettings loaded_;
    std::unique_ptr<Ui::FormOpcoes> ui_;
};

// This computer's address as a kitchen tablet reaches it: the first IPv4
// address of an interface that is up and not the loopback one; 127.0.0.1
// when there is none.
QString localNetworkAddress();

}  // namespace gustel
