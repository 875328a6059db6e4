// Hexadecimal digits as the panel, the modem and the files write them: either case.
#pragma once

namespace hex_text {

// The value of one digit, or -1 for any other character.
constexpr int digit(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value of a pair of digits, high first, or -1 when either is not a digit.
constexpr int pair(int hi, int lo) {
    const int h = digit(hi);
    const int l = digit(lo);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

} // namespace hex_text
