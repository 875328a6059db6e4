#include "cli/args.h"

namespace cli {

Args::Args(const QStringList& args, const QStringList& valued, const QStringList& flags) {
    for (qsizetype i = 0; i < args.size() && error_.isEmpty(); ++i) {
        QString a = args[i];
        if (a == QLatin1String("--")) {
            positional_ += args.mid(i + 1);
            break;
        }
        if (!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            positional_ << a;
            continue;
        }
        QString inlineValue;
        bool hasInline = false;
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (a.startsWith(QLatin1String("--")) && eq > 0) {
            inlineValue = a.mid(eq + 1);
            a = a.left(eq);
            hasInline = true;
        }
        if (valued.contains(a)) {
            if (hasInline) {
                values_[a] = inlineValue;
                all_[a] << inlineValue;
            } else if (i + 1 < args.size()) {
                values_[a] = args[++i];
                all_[a] << args[i];
            } else {
                error_ = QStringLiteral("%1: укажите значение").arg(a);
            }
        } else if (flags.contains(a) && !hasInline) {
            flags_.insert(a);
        } else {
            error_ = QStringLiteral("неизвестный параметр '%1'").arg(args[i]);
        }
    }
}

bool Args::intValue(const QString& name, int fallback, int lo, int hi, int* out) {
    if (!has(name)) {
        *out = fallback;
        return true;
    }
    bool ok = false;
    const int v = value(name).toInt(&ok);
    if (!ok || v < lo || v > hi) {
        error_ = QStringLiteral("%1: укажите целое число от %2 до %3").arg(name).arg(lo).arg(hi);
        return false;
    }
    *out = v;
    return true;
}

bool Args::numberValue(const QString& name, double fallback, double lo, double hi, double* out) {
    if (!has(name)) {
        *out = fallback;
        return true;
    }
    bool ok = false;
    const double v = value(name).toDouble(&ok);
    if (!ok || !(v >= lo && v <= hi)) {
        error_ = QStringLiteral("%1: укажите число от %2 до %3").arg(name).arg(lo).arg(hi);
        return false;
    }
    *out = v;
    return true;
}

} // namespace cli
