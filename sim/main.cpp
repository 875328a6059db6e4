// tirval-sim: the virtual panel (and modem) that the programmer's tests talk to, and a
// demonstration for people without hardware.
#include "sim/fleet.h"
#include "sim/modem_sim.h"
#include "sim/panel_sim.h"
#include "sim/world.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Shown both on request and after a wrong call. The examples quote the default panel's object,
// start code and SIM number, so they have to follow any change of those settings.
const char* const kHelp = R"(tirval-sim: a virtual alarm panel

Usage: tirval-sim world [options]   one panel on the cable and behind a GSM modem
                                    ('tirval-sim world --help')
       tirval-sim panel [options]   a panel on the cable ('tirval-sim panel --help')
       tirval-sim modem [options]   a GSM modem, the panel behind it ('tirval-sim modem --help')
       tirval-sim fleet [options]   many panels behind many GSM modems, with faults
                                    ('tirval-sim fleet --help')

Each prints the path of its port (a world: the panel's, then the modem's; a fleet:
each modem's) and then one line per event; it ends on "quit" on standard input. Every
example below works on the panel's own settings (object 2024, start code 3, SIM number
9161112233) with the ports that the world printed, say /dev/pts/5 and /dev/pts/6, and
port 2121 for the exchange server (a user may listen there; port 21 needs a capability):

  tirval-sim world --ftp-port 2121
  TIRVAL_PORTS=/dev/pts/5:/dev/pts/6 tirval
  tirval-cli panel read /dev/pts/5 -o panel.dev
  tirval-cli panel write /dev/pts/5 panel.dev --yes
  tirval-cli command /dev/pts/6 S --sim 9161112233
  tirval-cli remote read --modem /dev/pts/6 --sim 9161112233 --ip 127.0.0.1 --port 2121 --folder station
  tirval-cli remote write panel.dev --modem /dev/pts/6 --sim 9161112233 --ip 127.0.0.1 --port 2121 --folder station --yes

A fleet of 100 panels behind 4 modems, times twenty times shorter, a tenth of the
panels never calling; panel 3 (SIM number 9160000003) read through the second modem,
say /dev/pts/8:

  tirval-sim fleet --panels 100 --modems 4 --time-scale 0.05 --never 10 --ftp-port 2121 --dump fleet
  tirval-cli remote read --modem /dev/pts/8 --sim 9160000003 --ip 127.0.0.1 --port 2121 --folder station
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
    if (what == QLatin1String("world"))
        return sim::world(args);
    if (what == QLatin1String("fleet"))
        return sim::fleet(args);
    std::fputs(kHelp, what == QLatin1String("--help") ? stdout : stderr);
    return what == QLatin1String("--help") ? 0 : 2;
}
