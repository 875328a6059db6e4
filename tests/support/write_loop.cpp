// Writes the programmer's files over and over, the two contents in turn, until it is
// killed, and appends one record a round to the panel's journal: the writer that the tests of
// interrupted writes kill at random moments. Usage: tirval_write_loop HOME (HOME holds the two HEX
// files). Prints "writing" as it begins, so that a kill can be timed from the first write.
#include "support/write_round.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const QString home = QString::fromLocal8Bit(argv[1]);
    std::puts("writing");
    std::fflush(stdout);
    for (int round = 1;; ++round) {
        if (const QString why = write_round::appendJournal(home, round); !why.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        if (!write_round::writeAll(home, round % 2)) {
            std::fputs("write failed\n", stderr);
            return 1;
        }
    }
}
