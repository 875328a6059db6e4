// A small parser for one command's arguments: positionals, flags and options
// with a value ("-o FILE", "--date TEXT" or "--date=TEXT").
#pragma once

#include <QHash>
#include <QSet>
#include <QStringList>

namespace cli {

class Args {
public:
    // valued: the options that take a value; flags: those that do not.
    Args(const QStringList& args, const QStringList& valued, const QStringList& flags);

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    const QStringList& positional() const { return positional_; }
    bool flag(const QString& name) const { return flags_.contains(name); }
    bool has(const QString& name) const { return values_.contains(name); }
    QString value(const QString& name, const QString& fallback = QString()) const {
        return values_.value(name, fallback);
    }
    // Every value of an option given more than once, in their order (value() is the last).
    QStringList values(const QString& name) const { return all_.value(name); }
    // An integer option; false (and an error) when it is given but not a number in range.
    bool intValue(const QString& name, int fallback, int lo, int hi, int* out);
    // The same for a number that may have a fraction ("7.5").
    bool numberValue(const QString& name, double fallback, double lo, double hi, double* out);

private:
    QStringList positional_;
    QSet<QString> flags_;
    QHash<QString, QString> values_;
    QHash<QString, QStringList> all_;
    QString error_;
};

} // namespace cli
