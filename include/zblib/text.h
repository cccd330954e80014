// zblib public functions: fonts and text. Include "zblib.h".
//
// Texts are Shift-JIS (or Hangul, by the font's character set), or UTF-8 after SetStringEncoding(ZB_ENCODING_UTF8),
// where invalid sequences draw as U+FFFD and characters beyond U+FFFF as well. A font handle
// names a face, size, thickness, type (0 plain, 1 edged, 2 anti-aliased,
// 3 anti-aliased with edge) and its glyph cache; -1 passed for a setting means
// its default. Colours are display colours (MakeDisplayColor).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- fonts
// A font handle or -1. faceName null or "" for the default face; size 16, thickness 6, type 0, charset automatic
// (0 default, 1 Shift-JIS, 2 Hangul), edge 1 by default (above 1 turns the edge on); slot and checkNumber -1.
int CreateFontToHandle(const char* faceName, int size, int thickness, int fontType, int charsetIndex = -1,
                       int edgeSize = -1, int italic = 0, int slot = -1, int checkNumber = -1);
int DeleteFontHandle(int fontHandle);                          // 0 or -1
int SetFontHandleSpacing(int spacing, int fontHandle);         // extra pixels after every character; 0 or -1
int SetFontHandleLostNotifier(int fontHandle, int* lostFlag);  // *lostFlag = 0 now, 1 when the font is deleted
// faceName (room for 256 bytes), size and thickness of the font; null outputs are skipped. 0 or -1.
int GetFontHandleInfo(char* faceName, int* size, int* thickness, int fontHandle);
int GetFontHandleSize(int fontHandle);                                   // the size, or -1
int IsFontHandleValid(int fontHandle);                                   // 1 or 0
int GetStandardFontHandle();                                             // the default font (DrawFormattedText's)
int SetStandardFontSize(const char* faceName, int size, int thickness);  // face unused; -1: 16 and 6; 0

// ---------------------------------------------------------------- text
// Draws text at (x, y), the edge in edgeColour for edged fonts; vertical 1 turns it a quarter clockwise.
// The drawn length in pixels, 0 when nothing was drawn, -1 for an invalid font.
int DrawTextWithFont(int x, int y, const char* text, uint32_t color, int fontHandle, uint32_t edgeColor = 0,
                     int vertical = 0);
// printf-style text (at most 2,047 bytes; longer is cut) with the default font.
int DrawFormattedText(int x, int y, uint32_t color, const char* format, ...);
// The width in pixels text would take with the font (length -1: the whole string); -1 for an invalid font.
int GetTextWidthWithFont(const char* text, int length, int fontHandle);
