/*
 * Holds the two programs' rows as compile-time constants and hands each out by reference. They
 * last for the whole run, so CMcuSurface can keep such a reference instead of a copy.
 */
#include "bridges/mcu/McuVariant.h"

namespace korvane {

namespace {

constexpr CMcuVariant kLogic{
    CMcuVariant::Kind::Logic,
    "LogicLink",
    {0x19, 0x18, 0x2A, 0x29, 0x31, 0x30, 0x35, 0x35, 0x32, 0x32},
    {0x00, 0x00, 'V', 'e', 'l', 'k'},
    true,
    0xB0,
    {-1, -1, -1, 13, 12, 10, 9, 7, 6, 4},
    "   01:00:00:00",
    "    01.1.1.001",
    true,
    {{{0x4A, 1}, {0x4B, 2}, {0x4D, 4}, {0x4E, 8}}},
    {{{0x57, 0x20}, {0x58, 0x10}, {0x59, 0x08}, {0x5A, 0x04}}},
    true,
    {0, 1, 2, 3},
    {0x60, 0x61, 0x62, 0x63},
    0,
};

// Cursor code 6 shows the double lookup: arrowForCode[2] is 0 here, so arrowNotes[0] presses 0x28,
// while LogicLink's row gives 2 and 0x62.
constexpr CMcuVariant kNuendo{
    CMcuVariant::Kind::Nuendo,
    "NuendoLink",
    {0x19, 0x18, 0x2D, 0x2A, 0x31, 0x30, 0x35, 0x35, 0x32, 0x32},
    {'V', 'e', 'l', 'k', ' ', '#'},
    false,
    0xBF,
    {-1, 13, 12, 10, 9, 7, 6, 4, 3, 1},
    "   00:00:00:00",
    "    00.0.0.000",
    false,
    {{{0x4A, 1}, {0x4B, 2}, {0, 0}, {0, 0}}},
    {{{0x54, 0x01}, {0x55, 0x02}, {0x57, 0x20}, {0, 0}}},
    false,
    {2, 3, 0, 1},
    {0x28, 0x29, 0x62, 0x63},
    254,
};

}  // namespace

const CMcuVariant& CMcuVariant::Logic() { return kLogic; }
const CMcuVariant& CMcuVariant::Nuendo() { return kNuendo; }

}  // namespace korvane
