// The lamps of the status display and their animation: each lamp shows bit 0 of its
// 16-bit pattern and the pattern moves on by one bit every step (200 ms), so that
// the lamps blink as the panel's own indicators do.
#pragma once

#include "sms/status_record.h"

#include <array>
#include <cstdint>

namespace status {

enum class LampColour { Grey, Red, Maroon, Lime, Green, Yellow, Fuchsia };

// The colour as 0xRRGGBB.
std::uint32_t rgb(LampColour c);

// Sizes of the siren picture, in pixels (square).
constexpr int kSirenSmall = 29;
constexpr int kSirenLarge = 45;

struct LampState {
    LampColour light = LampColour::Grey; // "Свет"
    LampColour green = LampColour::Grey; // the green lamp
    std::array<LampColour, 16> zones;    // zone 1 first
    bool sirenVisible = false;
    int sirenSize = kSirenSmall;

    LampState() { zones.fill(LampColour::Grey); }
    bool operator==(const LampState&) const = default;
};

class StatusLamps {
public:
    // The idle look: every lamp grey, the siren hidden and small, the animation stopped.
    void reset();
    // Takes the patterns of a record and starts the animation. The lamps keep their
    // colours until the next step.
    void start(const StatusRecord& r);
    // One step of the animation.
    void step();

    bool running() const { return running_; }
    const LampState& state() const { return state_; }

private:
    LampState state_;
    bool running_ = false;
    std::uint16_t light_ = 0;
    bool lightOnce_ = false;
    std::uint16_t siren_ = 0;
    bool sirenRunDown_ = false;
    std::uint16_t green_ = 0;
    std::array<std::uint16_t, 16> zones_{};
    std::uint16_t bypass_ = 0;
};

} // namespace status
