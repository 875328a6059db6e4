#include "app/window_start.h"

#include "app/main_window.h"
#include "app/startup_probe.h"
#include "app/window_binding.h"
#include "common/program_folder.h"
#include "demo/demo_world.h"

#include <QPointer>

#include <cstdio>

WindowStart::WindowStart() = default;

WindowStart::~WindowStart() {
    // A window that goes without having been closed leaves the world to its own end.
    if (window_)
        disconnect(window_.get(), nullptr, this, nullptr);
    window_.reset(); // its ports close before the world that plays them ends
}

QCoro::Task<> WindowStart::endWorld() {
    const QPointer<WindowStart> self(this);
    if (world_)
        co_await world_->stop();
    if (self)
        Q_EMIT ended();
}

void WindowStart::begin(bool demoMode) {
    if (!demoMode) {
        open(program_folder::path());
        return;
    }
    world_ = std::make_unique<demo::DemoWorld>();
    // Connected before start(), so that a signal sent within that call is heard too.
    connect(world_.get(), &demo::DemoWorld::settled, this, [this] {
        if (!world_->error().isEmpty())
            std::fprintf(stderr, "tirval --demo: %s\n", qPrintable(world_->error()));
        // Also done after an error, so the window opens in either case.
        world_->publish();
        open(program_folder::path());
    });
    world_->start();
}

void WindowStart::open(const QString& programFolder) {
    if (window_)
        return;
    window_ = std::make_unique<MainWindow>(programFolder);
    // Owned by the window, and bound to its programmer.
    new WindowBinding(*window_, window_->programmer());
    // After the binding: the programmer's ports are closed when the world ends.
    connect(window_.get(), &MainWindow::closing, this, [this] { endWorld(); });
    if (world_)
        window_->setWindowTitle(window_->windowTitle() + QStringLiteral(" — демонстрация"));
    window_->show();
    startup_probe::reportWhenShown(window_.get());
    Q_EMIT opened();
}
