#include "startup/UnitErro.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "platform/QtCodec.h"

namespace gustel {

namespace {

QFont arial(int pixels) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}

}  // namespace

// The form (UnitErro.ui) holds the places and captions; the fonts, sized in
// pixels, and the server address come from here. The address shows as
// written: the labels take plain text.
TFormErro::TFormErro(const std::string& serverAddress, const std::string& error, QWidget* parent)
    : QDialog(parent) {
    setupUi(this);
    for (QLabel* l : {Label1, Label2}) l->setFont(arial(19));
    for (QLabel* l : {Label3, Label4, Label5}) l->setFont(arial(13));
    Label2->setText(Label2->text() + toQString(serverAddress));
    // The client's error text on a line of its own below the buttons: the
    // window grows by its height.
    LabelErro = new QLabel(this);
    LabelErro->setObjectName("LabelErro");
    LabelErro->setTextFormat(Qt::PlainText);
    LabelErro->setWordWrap(true);
    LabelErro->setFont(arial(11));
    LabelErro->setGeometry(8, height(), width() - 16, 40);
    const QString text = toQString(error);
    LabelErro->setText(text.section(QChar('\n'), 0, 1));
    LabelErro->setToolTip(text);
    setFixedSize(width(), height() + 44);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    // Centred on the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TFormErro::BitBtn1Click() {
    abortRequested_ = true;
    accept();
}

void TFormErro::BitBtn2Click() { accept(); }

bool TFormErro::showFor(const std::string& serverAddress, const std::string& error, QWidget* parent) {
    TFormErro window(serverAddress, error, parent);
    window.exec();
    return window.abortRequested();
}

}  // namespace gustel
