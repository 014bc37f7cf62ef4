#pragma once
// Single instance through a local socket named after the application title.
// A running instance listens once its title is set; a second start connects,
// which asks the first to come to the front, and then ends.
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QWidget;

namespace gustel {

inline constexpr const char* kApplicationTitle = "Interface Gustel Tablet";

class QtSingleInstance : public QObject {
    Q_OBJECT

public:
    explicit QtSingleInstance(const QString& title, QObject* parent = nullptr);
    ~QtSingleInstance() override;

    // The socket for a title: in the user's runtime folder (XDG_RUNTIME_DIR)
    // when there is one, otherwise in the temporary folder with the user's
    // id appended; the title with every character other than a letter, digit,
    // '.', '-' or '_' as '_'.
    static QString socketName(const QString& title);

    // Asks a running instance to come to the front. True when one was
    // reached; false when none listens (a stale socket counts as none).
    bool askRunningInstanceToFront(int timeoutMs = 3000);

    // Starts listening; from then on a connection brings the window to the
    // front. A stale socket left by an instance that ended abnormally is
    // removed. False when another instance already listens or the socket
    // cannot be made.
    bool listen();
    bool listening() const;

    // The window raised and activated on request (may be set later).
    void setWindow(QWidget* window) { window_ = window; }

signals:
    void frontRequested();

private:
    void bringToFront();

    QString name_;
    QLocalServer* server_ = nullptr;
    QPointer<QWidget> window_;
};

}  // namespace gustel
