#include "startup/UnitErro.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <thread>

#include "platform/Log.h"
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

TFormErro::~TFormErro() = default;

TFormErro* TFormErro::whileRetrying(const std::string& serverAddress, const std::string& error, Retry retry,
                                    QWidget* parent) {
    auto* window = new TFormErro(serverAddress, error, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    window->setWindowModality(Qt::NonModal);
    const auto every = retry.every;
    window->retry_ = std::make_unique<Retry>(std::move(retry));
    auto* timer = new QTimer(window);
    timer->setObjectName("RetryTimer");
    connect(timer, &QTimer::timeout, window, &TFormErro::tryServer);
    timer->start(static_cast<int>(every.count()));
    window->show();
    return window;
}

// One try of the server, on a thread of its own: the window answers
// meanwhile. Once it answers, the window closes by itself and the relay
// finds the server at its next cycle.
void TFormErro::tryServer() {
    if (tryRunning_ || !retry_ || !retry_->serverAnswers) return;
    tryRunning_ = true;
    QPointer<TFormErro> self(this);
    // The try owns what it uses: a window closed meanwhile does not wait for
    // it (it ends within the connection's limits).
    std::thread([self, ask = retry_->serverAnswers] {
        bool answers = false;
        try {
            answers = ask();
        } catch (...) {
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, answers] {
                if (!self) return;
                self->tryRunning_ = false;
                if (!answers || !self->isVisible()) return;
                logLine("Banco principal respondeu no endere\xE7o do servidor: janela de conex\xE3o fechada");
                self->answered_ = true;
                self->accept();
            });
    }).detach();
}

void TFormErro::done(int result) {
    QDialog::done(result);
    if (!retry_) return;
    auto retry = std::move(retry_);
    if (answered_) return;
    if (abortRequested_) {
        if (retry->abortar) retry->abortar();
    } else if (retry->conectar) {
        retry->conectar();
    }
}

bool TFormErro::showFor(const std::string& serverAddress, const std::string& error, QWidget* parent) {
    TFormErro window(serverAddress, error, parent);
    window.exec();
    return window.abortRequested();
}

}  // namespace gustel
