#include "common/outcome.h"

#include "common/effects.h"

void present(const Outcome& o, Effects& effects, Outcome::Lines lines) {
    const QString line = lines == Outcome::Lines::Status ? o.info : o.fullText();
    // The closed port's line may lead with the status line itself.
    const bool lineShown =
        lines != Outcome::Lines::Fewest || (o.error.isEmpty() && !o.closed.startsWith(line));
    if (!line.isEmpty() && lineShown)
        effects.info(line);
    if (!o.error.isEmpty()) {
        if (o.box == Outcome::Box::Inform)
            effects.inform(o.error);
        else
            effects.error(o.error);
        if (!o.focus.isEmpty())
            effects.pointAt(o.focus);
    }
    if (!o.closed.isEmpty())
        effects.info(o.closed);
}
