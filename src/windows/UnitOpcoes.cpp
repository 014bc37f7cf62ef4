/*
 * Runs the non-modal options window that edits ProgramSettings in its own file. The constructor
 * builds the form, wires the buttons and the port and address boxes, and loads the file. load
 * copies the file's values into the controls and keeps them whole in loaded_; values lays the
 * controls over a copy of loaded_, so fields without a control survive a save. A change of port or
 * address redraws the kitchen screen's link and QR code through screenAddress. Save checks,
 * writes, updates loaded_ and emits saved before closing; Cancel reloads the file before closing.
 */
#include "windows/UnitOpcoes.h"

#include <qrencode.h>

#include <QComboBox>
#include <QImage>
#include <QNetworkInterface>
#include <QPixmap>
#include <exception>

#include "platform/Log.h"
#include "platform/QtCodec.h"
#include "ui_UnitOpcoes.h"

namespace gustel {

namespace {

// A QR code of the text, each module `scale` pixels, with a quiet zone of
// four modules.
QImage qrImage(const QByteArray& text, int scale) {
    // Version 0 lets libqrencode pick the smallest symbol that fits, with medium error correction,
    // 8-bit mode and case kept.
    QRcode* code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    // On an encoding failure a null QImage is returned.
    if (!code) return {};
    // Side length in pixels: a 25-module code at scale 4 gives (25 + 8) * 4 = 132.
    const int n = code->width, quiet = 4, size = (n + 2 * quiet) * scale;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        image.setPixel((x + quiet) * scale + dx, (y + quiet) * scale + dy, qRgb(0, 0, 0));
    // Freed only after drawing, since the image keeps no reference to the code's data.
    QRcode_free(code);
    return image;
}

}  // namespace

QString localNetworkAddress() {
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        // Interfaces that are down or loopback are skipped; "first" follows the order in which Qt
        // lists them.
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack)) continue;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) return e.ip().toString();
    }
    return QStringLiteral("127.0.0.1");
}

TFormOpcoes::TFormOpcoes(std::string settingsFile, QWidget* parent)
    : QWidget(parent, Qt::Window), file_(std::move(settingsFile)), ui_(std::make_unique<Ui::FormOpcoes>()) {
    ui_->setupUi(this);
    connect(ui_->SaveButton, &QPushButton::clicked, this, &TFormOpcoes::SaveButtonClick);
    connect(ui_->CancelButton, &QPushButton::clicked, this, &TFormOpcoes::CancelButtonClick);
    // Both boxes redraw the link and the QR code on every change.
    connect(ui_->PortBox, &QSpinBox::valueChanged, this, [this] { showAddress(); });
    connect(ui_->AddressBox, &QLineEdit::textChanged, this, [this] { showAddress(); });
    // load runs last, after the connections, and also draws the address.
    load();
}

TFormOpcoes::~TFormOpcoes() = default;

void TFormOpcoes::load() {
    // The whole settings object is kept so that values() can start from it.
    loaded_ = ProgramSettings::load(file_);
    const ScreenSettings& s = loaded_.screen;
    ui_->PortBox->setValue(s.port);
    ui_->AddressBox->setText(toQString(s.address));
    ui_->PinBox->setText(toQString(s.pin));
    ui_->YellowBox->setValue(s.yellowMinutes);
    ui_->RedBox->setValue(s.redMinutes);
    const BackupSettings& b = loaded_.backup;
    // Only slots 1 to 5 have boxes; backups[0] is left as read and passes through loaded_.
    for (int slot = 1; slot <= 5; ++slot) backupBox(slot)->setEditText(toQString(b.backups[slot]));
    ui_->FailOverBox->setValue(b.seconds);
    ui_->LateBox->setValue(b.lateMinutes);
    // Clears any message left from an earlier save attempt.
    ui_->MessageLine->clear();
    showAddress();
}

ProgramSettings TFormOpcoes::values() const {
    // Starting from loaded_ keeps every field that has no control, such as backups[0].
    ProgramSettings v = loaded_;
    v.screen.port = ui_->PortBox->value();
    // Texts are stored trimmed, so surrounding spaces never reach the file.
    v.screen.address = fromQString(ui_->AddressBox->text().trimmed());
    v.screen.pin = fromQString(ui_->PinBox->text().trimmed());
    v.screen.yellowMinutes = ui_->YellowBox->value();
    v.screen.redMinutes = ui_->RedBox->value();
    for (int slot = 1; slot <= 5; ++slot)
        v.backup.backups[slot] = fromQString(backupBox(slot)->currentText().trimmed());
    v.backup.seconds = ui_->FailOverBox->value();
    v.backup.lateMinutes = ui_->LateBox->value();
    return v;
}

QComboBox* TFormOpcoes::backupBox(int slot) const {
    QComboBox* const boxes[] = {ui_->BackupBox1, ui_->BackupBox2, ui_->BackupBox3, ui_->BackupBox4,
                                ui_->BackupBox5};
    // slot must be 1 to 5; the array is indexed from zero.
    return boxes[slot - 1];
}

void TFormOpcoes::setDestinationList(const QStringList& entries) {
    for (int slot = 1; slot <= 5; ++slot) {
        QComboBox* box = backupBox(slot);
        // The text is read before clear() would drop it, then set back with no entry selected, so
        // a typed text that is not an entry stays.
        const QString text = box->currentText();
        box->clear();
        // The empty first entry stands for no backup.
        box->addItem(QString());  // no backup
        box->addItems(entries);
        box->setCurrentIndex(-1);
        box->setEditText(text);
    }
}

QString TFormOpcoes::screenAddress() const {
    const int port = ui_->PortBox->value();
    // Port 0 turns the kitchen screen off, and the empty address makes showAddress say so.
    if (port == 0) return {};
    QString host = ui_->AddressBox->text().trimmed();
    QHostAddress a;
    if (host.isEmpty() || (a.setAddress(host) && (a == QHostAddress::Any || a == QHostAddress::AnyIPv6)))
        host = localNetworkAddress();
    else if (a.setAddress(host) && a.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // A host name or an IPv4 address is used as typed.
    return QStringLiteral("http://%1:%2/cozinha").arg(host).arg(port);
}

void TFormOpcoes::showAddress() {
    const QString url = screenAddress();
    if (url.isEmpty()) {
        ui_->ScreenLink->setText(QStringLiteral("Tela da cozinha desligada (porta 0)"));
        ui_->QrCode->clear();
        return;
    }
    ui_->ScreenLink->setText(QStringLiteral("Abra no tablet da cozinha: <a href=\"%1\">%2</a>")
                                 .arg(url.toHtmlEscaped(), url.toHtmlEscaped()));
    // Each module is drawn 4 pixels wide.
    ui_->QrCode->setPixmap(QPixmap::fromImage(qrImage(url.toUtf8(), 4)));
}

void TFormOpcoes::SaveButtonClick() {
    const ProgramSettings v = values();
    // A value that fails the check leaves the window open with the reason, and nothing is written.
    if (auto problem = v.problem()) {
        ui_->MessageLine->setText(toQString(*problem));
        return;
    }
    // A failed write shows its message and keeps the window open, with loaded_ unchanged.
    try {
        v.save(file_);
    } catch (const std::exception& e) {
        ui_->MessageLine->setText(toQString(e.what()));
        return;
    }
    // loaded_ takes the new values only after the file was written.
    loaded_ = v;
    logLine(
        "Op\xE7\xF5"
        "es gravadas em " +
        file_);
    ui_->MessageLine->clear();
    // The signal goes out before the window closes.
    emit saved();
    close();
}

void TFormOpcoes::CancelButtonClick() {
    // Reloading drops the unsaved edits, so the next opening shows the file as written.
    load();
    close();
}

}  // namespace gustel
