// The virtual panel on the cable: a pseudo-terminal pair whose other end the
// programmer opens as its panel port.
#pragma once

#include <QStringList>

#include <memory>

namespace sim {

class PanelState;
class Side;

// tirval-sim panel [options]; returns the exit code.
int panel(const QStringList& args);

// The panel on a terminal of its own (its path printed), with the options of
// "tirval-sim panel"; with world, its settings are the world's. Null after saying why,
// with the exit code in *code.
std::unique_ptr<Side> openPanel(const QStringList& args, PanelState* world, int* code);

} // namespace sim
