/*
 * Maps screen bytes and PC colours to what a plain curses terminal can show; the curses lookup
 * tries line-drawing characters first and falls back to the ASCII tables.
 */
#include "console/glyphs.hpp"

#include <curses.h>

namespace tarvolen {

char Cp437Ascii(std::uint8_t ch) {
  static const char low[33] = " @@v<>^*o0oMF!!*><|!PS_|^v><L-^v";
  // Indexed by code minus 128, so the zeros must stay to keep later entries in place: 224 reads
  // index 96, 'a'.
  static const char high[129] =
      "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"  // 128-159
      "aiounNao?--24!<>"                  // 160-175
      "###"                               // 176-178 shades
      "\0\0\0\0\0\0\0\0\0\0\0\0\0"        // 179-191 box drawing
      "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // 192-207
      "\0\0\0\0\0\0\0\0\0\0\0"            // 208-218
      "#####"                             // 219-223 blocks
      "aBGpSsmtPTOdifeN"                  // 224-239
      "=+><()/=o..Vn2# ";                 // 240-255
  if (ch < 32) return low[ch];
  if (ch < 127) return static_cast<char>(ch);
  if (ch == 127) return '^';
  return high[ch - 128];
}

int PcColorToAnsi(int pc) {
  // Swaps the red and blue bits and keeps the intensity bit: 9 gives 4 + 8 = 12.
  static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[pc & 7] + (pc & 8);
}

unsigned long Cp437Fallback(std::uint8_t ch) {
  switch (ch) {
    // Single, double and mixed lines share one shape, as curses has one set here.
    case 179: case 186: return ACS_VLINE;
    case 196: case 205: return ACS_HLINE;
    case 218: case 201: case 213: case 214: return ACS_ULCORNER;
    case 191: case 187: case 184: case 183: return ACS_URCORNER;
    case 192: case 200: case 212: case 211: return ACS_LLCORNER;
    case 217: case 188: case 190: case 189: return ACS_LRCORNER;
    case 180: case 185: case 181: case 182: return ACS_RTEE;
    case 195: case 204: case 198: case 199: return ACS_LTEE;
    case 193: case 202: case 207: case 208: return ACS_BTEE;
    case 194: case 203: case 209: case 210: return ACS_TTEE;
    case 197: case 206: case 215: case 216: return ACS_PLUS;
    case 176: case 177: return ACS_CKBOARD;
    // The darkest shade and the half blocks all become a full block.
    case 178: case 219: case 220: case 221: case 222: case 223: return ACS_BLOCK;
    default: break;
  }
  const char c = Cp437Ascii(ch);
  // The cast keeps the bits above the character clear, since the caller ORs attributes in.
  return static_cast<unsigned char>(c ? c : '+');
}

}  // namespace tarvolen
