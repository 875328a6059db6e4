// One panel, every road to it: the cable side and the modem side run in one loop over
// one PanelState, so a write by either road is what the next read by any road sees,
// and the status answers, the SIM number called and the GPRS uploads agree.
#include "sim/world.h"

#include "sim/modem_sim.h"
#include "sim/panel_image.h"
#include "sim/panel_sim.h"
#include "sim/panel_state.h"
#include "sim/peer_core.h"

#include <cstdio>
#include <memory>

namespace sim {
namespace {

const char* const kHelp = R"(Usage: tirval-sim world [options]

Plays one panel on two pseudo-terminals: the cable (as "tirval-sim panel") and a GSM
modem with the panel behind it (as "tirval-sim modem": its status answers and its GPRS
sessions). Prints the panel's port on the first line, the modem's on the second, then
one line per event of either. The panel answers on the SIM number of its settings
(9161112233 for its own) and keeps whatever was written to it, by cable or over GPRS,
until the world ends. Lines on standard input: those of "tirval-sim panel" and
"tirval-sim modem"; "quit", or the end of standard input, ends the world.

  --image FILE         the panel's settings at the start (a device file); default: its
                       own (object 2024, start code 3, "Склад 7", SIM number 9161112233)
  --revision 0|1       layout revision of its own settings (default 1)
  --state FILE         keep the settings in FILE (see "tirval-sim panel --help")
  --ftp-port P         the exchange server's port that GPRS sessions connect to (default 21)
  --ftp-user U, --ftp-password W   the login of those sessions (Planwork, TRKWFon)
  --reply-delay MS     the status answer comes MS after a command (default 1000)
)";

struct Split {
    QStringList panel;
    QStringList modem;
    QString error;
};

// The world's options, handed to the side that knows each.
Split split(const QStringList& args) {
    Split out;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool forPanel = a == QLatin1String("--image") || a == QLatin1String("--revision") ||
                              a == QLatin1String("--state");
        const bool forModem =
            a == QLatin1String("--ftp-port") || a == QLatin1String("--ftp-user") ||
            a == QLatin1String("--ftp-password") || a == QLatin1String("--reply-delay");
        if ((!forPanel && !forModem) || i + 1 >= args.size()) {
            out.error = QStringLiteral("unknown option or missing value: ") + a;
            return out;
        }
        (forPanel ? out.panel : out.modem) << a << args[++i];
    }
    return out;
}

} // namespace

int world(const QStringList& args) {
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const Split options = split(args);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "tirval-sim world: %s\n%s", qPrintable(options.error), kHelp);
        return 2;
    }
    // The panel's own options decide its starting image; the world then holds it.
    int code = 0;
    PanelState state{QByteArray()};
    const std::unique_ptr<Side> cable = openPanel(options.panel, &state, &code);
    if (!cable)
        return code;
    const std::unique_ptr<Side> modem = openModem(options.modem, &state, &code);
    if (!modem)
        return code;
    return run({cable.get(), modem.get()}, true);
}

} // namespace sim
