// The exchanges of the cable protocol: the read (0x5A, then the image), the write
// (0x82, blocks of the sizes the panel asks for, its checksum) and the polls for a key
// (0x63) or a radio code (0x31). They only move bytes and report what happened; the
// engine's operations (panel_port.h) turn that into what the user reads.
#pragma once

#include "link/panel_cable.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <functional>

namespace panel_transfer {

// value and maximum of the progress bar.
using Progress = std::function<void(int value, int maximum)>;

struct ReadResult {
    bool ok = false;
    QByteArray image;
    // On failure: the position, from 1, of the character that was awaited, or 4 when
    // the revision in characters 3 and 4 is not hexadecimal.
    int count = 0;
    int revision = -1; // from characters 3 and 4, once they came as hexadecimal digits
    int greetings = 0; // greetings answered before the image came
    ByteLink::Status stop = ByteLink::Status::Ok; // why a failed read ended
};

// Sends 0x5A and receives the image. expectedLength is what the progress bar shows
// until characters 3 and 4 tell the layout revision, and with it the true length.
// A panel that greets instead (it was switched off and on with the cable attached)
// has its greeting answered and is asked again, a few times at most.
QCoro::Task<ReadResult> readImage(PanelCable& cable, int expectedLength, Progress progress = {});

enum class WriteOutcome {
    Done,          // the panel's checksum matches
    ChecksumError, // the panel's checksum differs
    ExchangeError, // a byte missing, a count that is not hexadecimal, a count too large
};

struct WriteResult {
    WriteOutcome outcome = WriteOutcome::ExchangeError;
    ByteLink::Status stop = ByteLink::Status::Ok; // why an exchange error happened
    quint16 sent = 0;                             // our checksum of the characters sent
    quint16 received = 0;                         // the panel's
};

// Sends 0x82 and then the image in the blocks that the panel requests.
QCoro::Task<WriteResult> writeImage(PanelCable& cable, QByteArray image, Progress progress = {});

struct PollResult {
    enum Answer {
        Nothing,  // "X"
        Code,     // a whole code
        NoAnswer, // no first byte: see stop
        Broken,   // the code broke off: see stop
        Greeting, // the panel greeted again; the greeting has been answered
    };
    Answer answer = NoAnswer;
    QByteArray code;
    ByteLink::Status stop = ByteLink::Status::Ok;
};

// Sends the radio poll 0x31 (6 characters in a code) or the key poll 0x63 (16). A
// greeting in place of the answer (a panel greets at any time, after a power cycle
// say) is answered with "OK" CR LF, and the greeting bytes still waiting are dropped.
QCoro::Task<PollResult> poll(PanelCable& cable, bool radio);

} // namespace panel_transfer
