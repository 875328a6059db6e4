// How the window starts: on the program folder, or, with "--demo", on the demo's own
// folder with its virtual panel and modem in the port lists, once they are up.
#pragma once

#include <QObject>

#include <memory>

class MainWindow;
namespace demo {
class DemoWorld;
}

class WindowStart : public QObject {
    Q_OBJECT
public:
    WindowStart();
    ~WindowStart() override;

    // Opens the window at once, or in demo mode when the demo's world is ready (or has
    // failed: then on its folder without the virtual ports, the reason on standard error).
    void begin(bool demoMode);

    MainWindow* window() const { return window_.get(); }
    demo::DemoWorld* world() const { return world_.get(); }

Q_SIGNALS:
    void opened();

private:
    void open(const QString& programFolder);

    std::unique_ptr<demo::DemoWorld> world_; // outlives the window and its open ports
    std::unique_ptr<MainWindow> window_;
};
