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

QLabel* label(QWidget* parent, const QString& text, int pixels, int left, int top, int width, int height) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);  // the server address shows as written
    l->setText(text);
    l->setFont(arial(pixels));
    l->setGeometry(left, top, width, height);
    l->setWordWrap(pixels < 19);
    return l;
}

}  // namespace

TFormErro::TFormErro(const std::string& serverAddress, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(".: Problema da Conex\xC3\xA3o :."));
    setFixedSize(376, 201);

    Label1 = label(this, QStringLiteral("Erro ao Conectar com o servidor"), 19, 8, 6, 360, 24);
    Label2 = label(this, QStringLiteral("IP do servidor : ") + toQString(serverAddress), 19, 8, 32, 360, 24);
    Label3 = label(this, QStringLiteral("Verificar se o computador esta conectado a rede local "), 13, 8, 66,
                   360, 18);
    Label4 = label(this, QStringLiteral("Se esse computador for o servidor click em Conectar"), 13, 8, 86,
                   360, 18);
    Label5 = label(
        this,
        QString::fromUtf8("Se for um terminal aborte e verifique as conex\xC3\xA3o /hub e tente novamente"),
        13, 8, 106, 360, 36);

    BitBtn1 = new QPushButton(QStringLiteral("Abortar"), this);
    BitBtn1->setGeometry(8, 158, 110, 33);
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("Conectar"), this);
    BitBtn2->setGeometry(258, 158, 110, 33);
    BitBtn2->setDefault(true);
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

bool TFormErro::showFor(const std::string& serverAddress, QWidget* parent) {
    TFormErro window(serverAddress, parent);
    window.exec();
    return window.abortRequested();
}

}  // namespace gustel
