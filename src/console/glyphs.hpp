// Glyphs for terminals without UTF-8: box drawing through the terminal's
// line-drawing set, everything else as the closest ASCII character.
#pragma once

#include <cstdint>

namespace tarvolen {

// The ASCII stand-in for a code page 437 character, or 0 for the
// characters that the line-drawing set shows (see Cp437Fallback).
char Cp437Ascii(std::uint8_t ch);

// The terminal (ANSI) colour number of a PC colour 0-15: PC 1 blue is
// ANSI 4, PC 4 red is ANSI 1; 8-15 are the bright colours.
int PcColorToAnsi(int pc);

// A curses character for `ch` (only valid once curses has started).
unsigned long Cp437Fallback(std::uint8_t ch);

}  // namespace tarvolen
