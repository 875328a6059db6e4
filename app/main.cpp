// The programmer's window.
#include "app/main_window.h"
#include "app/panel_link_binding.h"
#include "app/startup_probe.h"
#include "common/program_folder.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MainWindow window(program_folder::path());
    new PanelLinkBinding(window); // owned by the window
    window.show();
    startup_probe::reportWhenShown(&window);
    return app.exec();
}
