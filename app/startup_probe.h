// For the start-up benchmark: with TIRVAL_REPORT_SHOWN set, the program writes
// "shown" to standard output once its window has been painted, and quits.
#pragma once

class QWidget;

namespace startup_probe {

void reportWhenShown(QWidget* window);

} // namespace startup_probe
