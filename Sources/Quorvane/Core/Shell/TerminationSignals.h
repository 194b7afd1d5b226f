#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace Quorvane {

// Turns the signals that end a desktop program (SIGTERM at logout, shutdown or `kill`, SIGHUP when
// its terminal closes, SIGINT for Ctrl+C in it) into a Qt signal on the main thread, so that they
// take the same road as quitting: the session is saved and the program ends cleanly. The handler
// only writes a byte to a pipe. While an instance lives the signals never end the program by
// themselves, so a second one during the save cannot cut it short; the previous handlers come
// back when it goes. One instance at a time.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up; the signals then act as before.
    bool installed() const { return installed_; }

signals:
    // Once per turn of the event loop in which one or more signals arrived.
    void terminationRequested();

private:
    void drain();

    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};

} // namespace Quorvane
