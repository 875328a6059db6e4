// What the simulator's peers share in reading their options and taking their place:
// the loop over the arguments, whole numbers within their range, and the opening of a
// peer on its own terminal, alone (with settings of its own) or in a world.
#pragma once

#include "sim/panel_state.h"
#include "sim/peer_core.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace sim {

// A whole number within lo..hi from text, into *out; false leaves *out.
bool intArg(const QString& text, int lo, int hi, int* out);

enum class Setting { Done, BadValue, Unknown };

// The options of a peer: flag sets an option that takes no value (false: not one of
// them), value one that takes the next argument.
struct OptionSetters {
    std::function<bool(const QString& flag)> flag;
    std::function<Setting(const QString& option, const QString& value)> value;
};

// Goes through args; the first that is wrong is said, else the text is empty.
QString parseOptions(const QStringList& args, const OptionSetters& set);

// The peer P together with the state it owns when it plays on its own.
template <class P, class Options> class OwnStatePeer : public P {
public:
    OwnStatePeer(int master, Options options, std::unique_ptr<PanelState> state)
        : P(master, std::move(options), *state), own_(std::move(state)) {}

private:
    std::unique_ptr<PanelState> own_;
};

// Where and how a peer opens its terminal, and what it says when its options are wrong.
struct Opening {
    const char* who; // "panel", "modem"
    unsigned baud;
    bool watchOpens;
    const char* help;
};

// Opens the peer P with options o, parsed with error (empty when they are good): in the
// world, on the world's state; alone, on a state of its own made from o.image. Null
// after saying why, with the exit code in *code.
template <class P, class Options>
std::unique_ptr<Side> openPeer(Options o, QString error, PanelState* world, const Opening& how,
                               int* code) {
    std::unique_ptr<PanelState> own = world ? nullptr : std::make_unique<PanelState>(o.image);
    if (error.isEmpty() && !o.state.isEmpty())
        error = (world ? *world : *own).keepIn(o.state);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tirval-sim %s: %s\n%s", how.who, qPrintable(error), how.help);
        *code = 2;
        return nullptr;
    }
    const int master = openTerminal(how.baud, how.who, how.watchOpens);
    if (master < 0) {
        *code = 1;
        return nullptr;
    }
    if (world)
        return std::make_unique<P>(master, std::move(o), *world);
    return std::make_unique<OwnStatePeer<P, Options>>(master, std::move(o), std::move(own));
}

// "tirval-sim panel|modem": its help, or the peer opened alone and run until "quit".
int runAlone(const QStringList& args, const char* help,
             const std::function<std::unique_ptr<Side>(int* code)>& open);

} // namespace sim
