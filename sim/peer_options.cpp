#include "sim/peer_options.h"

namespace sim {

bool intArg(const QString& text, int lo, int hi, int* out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

QString parseOptions(const QStringList& args, const OptionSetters& set) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (set.flag(a))
            continue;
        if (i + 1 >= args.size())
            return QStringLiteral("unknown option or missing value: ") + a;
        const QString& v = args[++i];
        const Setting s = set.value(a, v);
        if (s == Setting::Unknown)
            return QStringLiteral("unknown option: ") + a;
        if (s == Setting::BadValue)
            return QStringLiteral("bad value for %1: %2").arg(a, v);
    }
    return QString();
}

int runAlone(const QStringList& args, const char* help,
             const std::function<std::unique_ptr<Side>(int* code)>& open) {
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(help, stdout);
        return 0;
    }
    int code = 0;
    const std::unique_ptr<Side> side = open(&code);
    return side ? run({side.get()}) : code;
}

} // namespace sim
