// The programmable-shader side of the device: the shader pack the library
// carries in its own data, the shader objects made from it, the 54 vertex
// declarations, the mirrors of the shader constant registers, and the check
// that decides after every device creation whether shaders are used.
//
// The pack is a ZBA archive held as one compressed block (file/decompress.h);
// inside it "ZbShaderPack.bin", itself compressed, expands to two size tables
// (one little-endian 16-bit byte count per vertex- and per pixel-shader number,
// 0 = absent) followed by the code of every present shader in number order.
// The pack is loaded on first need and kept until the graphics end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/render/render_device.h"

namespace zb {
using d3d9::D3DVERTEXELEMENT9;
using d3d9::IDirect3DPixelShader9;
using d3d9::IDirect3DVertexDeclaration9;
using d3d9::IDirect3DVertexShader9;

constexpr int VERTEX_SHADER_SLOTS = 0x18000;  // 98,304 vertex-shader numbers
constexpr int PIXEL_SHADER_SLOTS = 0x6C00;    // 27,648 pixel-shader numbers
constexpr size_t SHADER_PACK_TABLE_BYTES = (VERTEX_SHADER_SLOTS + PIXEL_SHADER_SLOTS) * 2;
constexpr const char* SHADER_PACK_FILE_NAME = "ZbShaderPack.bin";
// The archive's key string (the writer at build time uses the same).
constexpr const char* SHADER_ARCHIVE_KEY = "ZbShaderPack";
// The shaders of 2D drawing: the check makes these two to see that shaders work.
constexpr int SHADER_2D_VERTEX = 32774;
constexpr int SHADER_2D_PIXEL = 2454;

constexpr int VERTEX_DECLARATION_COUNT = 54;
constexpr int VERTEX_DECLARATION_MAX_ELEMENTS = 19;  // ten base elements, eight texture coordinates, the end
constexpr int VERTEX_SHADER_CONSTANTS = 256;
constexpr int PIXEL_SHADER_CONSTANTS = 32;

// The embedded archive (generated at build time from the pack input).
extern const unsigned char g_shaderArchiveBlock[];
extern const size_t g_shaderArchiveBlockSize;

// Loads the embedded pack; true once it is loaded (also when it was before).
bool LoadShaderPack();
// Loads a pack from any compressed archive block (the embedded one, or a test's).
// False, with nothing left allocated, for a block, archive or pack that does not hold together.
bool LoadShaderPackFromBlock(const void* block, size_t blockBytes);
bool IsShaderPackLoaded();
// Closes the in-memory archive and frees both expansions (the graphics end).
void ReleaseShaderPack();
// The code of a shader number, or null when the pack has none (or is not loaded).
const uint32_t* GetVertexShaderCode(int number, size_t* bytes);
const uint32_t* GetPixelShaderCode(int number, size_t* bytes);

// After device, Z buffer and formats: releases the shader objects and declarations,
// decides g_graphics.shadersInUse (loading the pack and making the two 2D shaders),
// logs the decision and sets the first constants.
void RunShaderCheck();
// The created shader of a number, or null.
IDirect3DVertexShader9* GetVertexShaderObject(int number);
IDirect3DPixelShader9* GetPixelShaderObject(int number);
void ReleaseShaderObjects();

// Declaration k + 9 s + 27 t: elements (end marker included) into out; their count, 0 for a bad number.
int BuildVertexDeclarationElements(int number, D3DVERTEXELEMENT9 out[VERTEX_DECLARATION_MAX_ELEMENTS]);
// Creates all 54 (only while shaders are in use); 0, or -1 when one fails (those made are kept).
int CreateVertexDeclarations();
IDirect3DVertexDeclaration9* GetVertexDeclaration(int number);
void ReleaseVertexDeclarations();

// Constant registers: the mirror is always written, the device only while shaders are in use.
void SetVertexShaderConstants(int startRegister, const float* data, int count);
void SetPixelShaderConstants(int startRegister, const float* data, int count);
const float* GetVertexShaderConstantMirror(int reg);
const float* GetPixelShaderConstantMirror(int reg);

}  // namespace zb
