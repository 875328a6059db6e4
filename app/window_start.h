// How the window starts: on the program folder, or, with "--demo", on the demo's own
// folder with its virtual panel and modem in the port lists, once they are up.
#pragma once

#include <QCoro/QCoroTask>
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
    // The window has closed and, in demo mode, the demo's world has ended after it: the
    // program may quit. The application quits when its last window closes only outside
    // demo mode; in demo mode it waits for this.
    void ended();

private:
    void open(const QString& programFolder);
    // Once the window's ports are closed, ends the demo's world and waits for it.
    QCoro::Task<> endWorld();

    std::unique_ptr<demo::DemoWorld> world_; // outlives the window and its open ports
    std::unique_ptr<MainWindow> window_;
};
