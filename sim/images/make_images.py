#!/usr/bin/env python3
"""The virtual panel's own settings, one image per layout revision, built field by
field from the image layout and nothing else: the programmer's encoder plays no part,
so a fault it shares with the decoder cannot hide behind the panel's answer.

    python3 make_images.py      writes panel_rev1.dev and panel_rev0.dev here
"""


def hexf(value, width):
    text = format(value, "X").rjust(width, "0")
    assert len(text) == width, (value, width)
    return text


def textf(value, width):
    assert len(value) < width and "^" not in value, (value, width)
    return value + "^" * (width - len(value))


# One panel, with a value in every field that a reader can tell apart from a default.
OBJECT = 2024
START_CODE = 3
NAME = "Склад 7"
SIM = "9161112233"
IP = ["10.0.0.1", "10.0.0.2"]
PORTS = [8080, 8081]
APN = "internet"
CONTROL = ["9161234567", "9167654321"]
# As the panel keeps it: family byte 01, serial number, 1-Wire CRC-8.
MASTER_KEY = "0123456789ABCDE9"


def image(revision):
    servers, stations, controls = (8, 6, 10) if revision == 1 else (4, 4, 8)
    f = [
        hexf(5, 2), hexf(revision, 2), hexf(OBJECT, 4), hexf(START_CODE, 1),
        textf("14.12.26", 11), textf(NAME, 51), textf(SIM, 11),
        hexf(12, 2), hexf(30, 2),                               # autotest 12:30
        "".join(hexf(w % 3, 1) for w in range(7)),              # wire types
        "".join(hexf(z, 2) for z in range(16)),                 # alarm events 0..15
        "".join(hexf(0x20 + z, 2) for z in range(7)),           # restore events
        "FF" * 9,                                               # radio zones: none
        "".join(hexf(z % 3, 1) for z in range(16)),             # zone types
        hexf(0x0003, 4), hexf(5, 2), hexf(0x0000, 4), hexf(0x0000, 4),  # siren, minutes, relay, lamp
        hexf(0x01, 2),                                          # flags: arming by key
    ]
    if revision == 1:
        f.append(hexf(0x00, 2))                                 # connection flags
    f += [hexf(30, 2), hexf(45, 2)]                             # arming, disarming delay
    f += [textf("", 17)] * 16                                   # no arming keys
    f.append(textf(MASTER_KEY, 17))                             # the master key
    f += [textf(IP[i] if i < len(IP) else "", 16) for i in range(servers)]
    f += [hexf(PORTS[i] if i < len(PORTS) else 12016, 4) for i in range(servers)]
    f.append(textf(APN, 33))
    f += [textf("", 11)] * stations
    if revision == 0:
        f.append("0")                                           # filler
    f += [textf(CONTROL[i] if i < len(CONTROL) else "", 11) for i in range(controls)]
    if revision == 1:
        f.append(hexf(0x0001, 4))                               # administrators
        f.append("0" + "8" * 8)                                 # send order: GPRS1, SMS ...
    else:
        f.append(hexf(0x01, 2))
        f.append("04" + "5" * 4)                                # GPRS1, SMS, unchanged
    f.append(hexf(10, 2))                                       # ignore minutes
    f += [textf("", 7)] * 9                                     # radio detectors
    f += [textf("", 7)] * 16                                    # fobs
    f += [hexf(0, 4), hexf(0, 4)]                               # fob marks
    text = "".join(f).encode("cp1251")
    assert len(text) == (1051 if revision == 1 else 921), len(text)
    return text


if __name__ == "__main__":
    for revision in (1, 0):
        with open(f"panel_rev{revision}.dev", "wb") as out:
            out.write(image(revision) + b"\r\n")
