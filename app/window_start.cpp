/*
 * Creates the main window and its bindings, either at once or when the demo world has settled.
 * Both ways lead through open, which shows the window and then emits opened.
 */
#include "app/window_start.h"

#include "app/main_window.h"
#include "app/modem_port_binding.h"
#include "app/panel_link_binding.h"
#include "app/remote_session_binding.h"
#include "app/startup_probe.h"
#include "common/program_folder.h"
#include "demo/demo_world.h"

#include <cstdio>

WindowStart::WindowStart() = default;

WindowStart::~WindowStart() {
    window_.reset(); // its ports close before the world that plays them ends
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
    // A repeated signal must not replace the window already open.
    if (window_)
        return;
    window_ = std::make_unique<MainWindow>(programFolder);
    // Owned by the window.
    auto* panel = new PanelLinkBinding(*window_);
    auto* modem = new ModemPortBinding(*window_);
    // Comes last, because its constructor takes the modem and the panel session from the other
    // two.
    new RemoteSessionBinding(*window_, *modem, *panel);
    if (world_)
        window_->setWindowTitle(window_->windowTitle() + QStringLiteral(" — демонстрация"));
    window_->show();
    startup_probe::reportWhenShown(window_.get());
    Q_EMIT opened();
}
