// tirval-sim: the virtual panel (and modem) that the programmer's tests talk to, and a
// demonstration for people without hardware.
#include "sim/modem_sim.h"
#include "sim/panel_sim.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

const char* const kHelp = R"(tirval-sim: a virtual alarm panel

Usage: tirval-sim panel [options]   a panel on the cable ('tirval-sim panel --help')
       tirval-sim modem [options]   a GSM modem, the panel behind it ('tirval-sim modem --help')
)";

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString what = args.isEmpty() ? QString() : args.takeFirst();
    if (what == QLatin1String("panel"))
        return sim::panel(args);
    if (what == QLatin1String("modem"))
        return sim::modem(args);
    std::fputs(kHelp, what == QLatin1String("--help") ? stdout : stderr);
    return what == QLatin1String("--help") ? 0 : 2;
}
