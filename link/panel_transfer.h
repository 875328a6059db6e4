// The two transfers of a panel's image over the cable: the read (0x5A, then the
// image) and the write (0x82, blocks of the sizes the panel asks for, its checksum).
// They only move bytes and report; the window and the command line decide what to show.
#pragma once

#include "link/panel_link.h"

#include <QByteArray>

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
    PanelLink::Wait stop = PanelLink::Wait::Byte; // why a failed read ended
};

// Sends 0x5A and receives the image. expectedLength is what the progress bar shows
// until characters 3 and 4 tell the layout revision, and with it the true length.
ReadResult readImage(PanelLink& link, int expectedLength, const Progress& progress = {});

enum class WriteOutcome {
    Done,          // the panel's checksum matches
    ChecksumError, // the panel's checksum differs
    ExchangeError, // a byte missing, a count that is not hexadecimal, a count too large
};

struct WriteResult {
    WriteOutcome outcome = WriteOutcome::ExchangeError;
    PanelLink::Wait stop = PanelLink::Wait::Byte; // why an exchange error happened
    quint16 sent = 0;                             // our checksum of the characters sent
    quint16 received = 0;                         // the panel's
};

// Sends 0x82 and then the image in the blocks that the panel requests.
WriteResult writeImage(PanelLink& link, const QByteArray& image, const Progress& progress = {});

} // namespace panel_transfer
