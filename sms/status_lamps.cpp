#include "sms/status_lamps.h"

namespace status {
namespace {

std::uint16_t rotated(std::uint16_t p) {
    return std::uint16_t(p << 1 | p >> 15);
}

std::uint16_t shifted(std::uint16_t p) {
    return std::uint16_t(p << 1);
}

} // namespace

std::uint32_t rgb(LampColour c) {
    switch (c) {
    case LampColour::Grey:
        return 0x808080;
    case LampColour::Red:
        return 0xFF0000;
    case LampColour::Maroon:
        return 0x800000;
    case LampColour::Lime:
        return 0x00FF00;
    case LampColour::Green:
        return 0x008000;
    case LampColour::Yellow:
        return 0xFFFF00;
    case LampColour::Fuchsia:
        break;
    }
    return 0xFF00FF;
}

void StatusLamps::reset() {
    running_ = false;
    state_ = LampState();
}

void StatusLamps::start(const StatusRecord& r) {
    light_ = r.lightPattern;
    lightOnce_ = r.lightOnce;
    siren_ = r.sirenPattern;
    sirenRunDown_ = r.sirenRunDown;
    green_ = r.greenPattern;
    zones_ = r.zonePatterns;
    bypass_ = r.bypassMask;
    running_ = true;
}

void StatusLamps::step() {
    state_.light = light_ & 1 ? LampColour::Red : LampColour::Maroon;
    // A light shown once goes dark for good; otherwise its pattern comes round again.
    light_ = lightOnce_ ? shifted(light_) : rotated(light_);

    if (siren_ != 0) {
        state_.sirenVisible = true;
        state_.sirenSize = state_.sirenSize == kSirenSmall ? kSirenLarge : kSirenSmall;
    } else {
        state_.sirenVisible = false;
        state_.sirenSize = kSirenSmall;
    }
    // A siren running down falls silent within 16 steps; otherwise it pulses on.
    if (sirenRunDown_)
        siren_ = shifted(siren_);

    state_.green = green_ & 1 ? LampColour::Lime : LampColour::Green;
    green_ = rotated(green_);

    for (int z = 0; z < 16; ++z) {
        if (bypass_ >> z & 1)
            state_.zones[z] = LampColour::Yellow;
        else
            state_.zones[z] = zones_[z] & 1 ? LampColour::Red : LampColour::Maroon;
        zones_[z] = rotated(zones_[z]);
    }
}

} // namespace status
