#include "cli/stop_signals.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <csignal>
#include <utility>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#ifndef NOMINMAX // MinGW's C++ library defines it
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace cli {
namespace {

// Called on the main thread for each signal.
std::function<void()>& onStop() {
    static std::function<void()> stop;
    return stop;
}

void callStop() {
    // A copy: the stop may end the command, whose end releases the signals and with them
    // the function that is running.
    const std::function<void()> stop = onStop();
    if (stop)
        stop();
}

#ifdef Q_OS_UNIX
// A signal reaches the event loop through a pipe: a signal handler may only write.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &b, 1);
}

bool openPipe() {
    if (signalPipe[0] >= 0)
        return true;
    if (::pipe(signalPipe) != 0)
        return false;
    ::fcntl(signalPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(signalPipe[1], F_SETFD, FD_CLOEXEC);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char b;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &b, 1);
        callStop();
    });
    return true;
}
#endif

#ifdef Q_OS_WIN
// Ctrl+C, Ctrl+Break and a closed console come on a thread of the system's: the stop is
// queued to the main thread's loop.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { callStop(); }, Qt::QueuedConnection);
    return TRUE;
}
#endif

} // namespace

bool catchStopSignals(std::function<void()> stop) {
    onStop() = std::move(stop);
#ifdef Q_OS_UNIX
    if (!openPipe())
        return false;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef Q_OS_WIN
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
    return true;
}

void releaseStopSignals() {
#ifdef Q_OS_UNIX
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
#endif
#ifdef Q_OS_WIN
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#endif
    onStop() = nullptr;
}

} // namespace cli
