// Effects for the command line: lines on standard error; questions answered by --yes.
// The window shows some refusals both in the status line and in a box; on standard error
// such a text stands once.
#pragma once

#include "common/effects.h"

#include <QStringList>

struct Outcome;

class CliEffects : public Effects {
public:
    explicit CliEffects(bool yes) : yes_(yes) {}
    void info(const QString& text) override;
    // Boxes go to standard error; a question is answered at once, by --yes.
    void box(Box kind, const QString& text, Closed closed) override;

    // The last error shown, so that a command can tell why it stopped.
    const QString& lastError() const { return lastError_; }

private:
    bool yes_;
    QString lastError_;
    QString lastInfo_;
};

// Writes one line, UTF-8, to standard output or standard error.
void printOut(const QString& line);
void printErr(const QString& line);

// A device file (the image, CR LF) to path, or to standard output when path is empty.
// Returns an error message, or an empty text.
QString writeImageOutput(const QString& path, const QByteArray& image);

// What went wrong with a device, on standard error: the box's text where there is one,
// else the status line with its reason; then the line that tells the port was closed.
void printFailure(const Outcome& o);
