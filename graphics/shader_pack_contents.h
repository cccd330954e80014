// What the shader pack built with the library holds, shared by the tool that
// writes it at build time and the tests that load it.
//
// This renderer runs no shader programs, so the pack carries stand-ins: each
// is a well-formed shader token stream (version token, one comment, end
// token) whose comment names its own number, so a loader that finds the
// wrong code for a number is caught. The two shaders of 2D drawing are among
// them, together with the first and last numbers of each table so that the
// walk over the size tables is exercised end to end.
#pragma once

#include <cstdint>

namespace zb {

constexpr int PACK_VERTEX_SHADER_NUMBERS[] = {1, 32774, 98303};
constexpr int PACK_PIXEL_SHADER_NUMBERS[] = {1, 2454, 27647};

constexpr uint32_t SHADER_STAND_IN_MARK = 0x48534258;  // "XBSH"
constexpr int SHADER_STAND_IN_TOKENS = 6;

// The tokens of the stand-in for shader `number` (pixel shaders when `pixel`).
inline void MakeShaderStandIn(int number, bool pixel, uint32_t tokens[SHADER_STAND_IN_TOKENS]) {
    tokens[0] = pixel ? 0xFFFF0200u : 0xFFFE0200u;  // ps_2_0 / vs_2_0
    tokens[1] = (3u << 16) | 0xFFFEu;               // comment of three tokens
    tokens[2] = SHADER_STAND_IN_MARK;
    tokens[3] = static_cast<uint32_t>(number);
    tokens[4] = pixel ? 1u : 0u;
    tokens[5] = 0x0000FFFFu;  // end
}

}  // namespace zb
