// Shader pack, shader objects, vertex declarations and constant mirrors.
// The pack comes out of the library's own data, but it is still read as
// input: every size is checked against the bytes really expanded, and a pack
// that does not hold together is simply not loaded (the library then draws
// without shaders).
#include "graphics/shader_pack.h"

#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "file/archive.h"
#include "file/decompress.h"
#include "graphics/graphics_state.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Far above what the pack needs; a block declaring more is not ours.
constexpr int64_t MAX_EXPANDED_BYTES = 64 * 1024 * 1024;

// Owns two separate allocations: the expanded archive, which the archive record points into, and
// the expanded pack, which the code tables point into. Neither may be moved or freed while those
// pointers are in use. All zero means nothing is loaded.
struct ShaderPack {
    int loaded;
    ArchiveRecord archive;
    int archiveOpen;
    unsigned char* archiveMemory;
    unsigned char* pack;
    size_t packBytes;
};
ShaderPack g_pack;

// Code pointers into the pack, and the objects made from them.
const uint32_t* g_vertexCode[VERTEX_SHADER_SLOTS];
const uint32_t* g_pixelCode[PIXEL_SHADER_SLOTS];
// Sizes are in bytes; 16 bits are enough because the pack's own table stores them as 16-bit
// values.
uint16_t g_vertexCodeBytes[VERTEX_SHADER_SLOTS];
uint16_t g_pixelCodeBytes[PIXEL_SHADER_SLOTS];
// These objects are separate from the pack: ReleaseShaderPack leaves them alone, and
// ReleaseShaderObjects frees them.
IDirect3DVertexShader9* g_vertexShaders[VERTEX_SHADER_SLOTS];
IDirect3DPixelShader9* g_pixelShaders[PIXEL_SHADER_SLOTS];
IDirect3DVertexDeclaration9* g_declarations[VERTEX_DECLARATION_COUNT];

// The last values set, four floats to a register, kept whether or not a device exists to receive
// them.
float g_vertexConstants[VERTEX_SHADER_CONSTANTS][4];
float g_pixelConstants[PIXEL_SHADER_CONSTANTS][4];

// Expands one compressed block into a new allocation; null when the block is refused.
unsigned char* ExpandBlock(const unsigned char* block, size_t blockBytes, size_t* expandedBytes) {
    // With no output buffer the call yields only the declared size, which is checked before memory
    // is allocated for it.
    int64_t declared = DecompressBlock(block, blockBytes, nullptr, 0);
    if (declared <= 0 || declared > MAX_EXPANDED_BYTES) return nullptr;
    auto* memory = static_cast<unsigned char*>(ZB_ALLOC(static_cast<size_t>(declared)));
    if (!memory) return nullptr;
    // The second pass must produce exactly the declared size; otherwise the buffer is freed. The
    // caller's size is written only on success.
    if (DecompressBlock(block, blockBytes, memory, static_cast<size_t>(declared)) != declared) {
        FreeMemory(memory);
        return nullptr;
    }
    *expandedBytes = static_cast<size_t>(declared);
    return memory;
}

// Fills the code tables from the expanded pack; false when a size runs past its end.
bool IndexPack(const unsigned char* pack, size_t packBytes) {
    // The pack begins with a table of 16-bit sizes, vertex slots first and pixel slots after them,
    // and the code follows without gaps. Sizes of 40, 0 and 24 put slot 0 at the table's end,
    // leave slot 1 null and put slot 2 40 bytes further on. This check also ensures that packBytes
    // - offset cannot wrap below zero.
    if (packBytes < SHADER_PACK_TABLE_BYTES) return false;
    size_t offset = SHADER_PACK_TABLE_BYTES;
    // The offset is captured by reference and carries over between the two calls, so the vertex
    // slots must be walked before the pixel slots.
    auto walk = [&](int slots, size_t tableOffset, const uint32_t** code, uint16_t* sizes) {
        for (int n = 0; n < slots; ++n) {
            uint16_t bytes = ReadLittle16(pack + tableOffset + 2 * static_cast<size_t>(n));
            code[n] = nullptr;
            sizes[n] = 0;
            if (bytes == 0) continue;
            // Shader code is a stream of 32-bit tokens; a ragged size would misalign every later shader.
            if (bytes % 4 != 0 || bytes > packBytes - offset) return false;
            code[n] = reinterpret_cast<const uint32_t*>(pack + offset);
            sizes[n] = bytes;
            // Advances only by a size that was found to fit, so the offset never passes packBytes.
            offset += bytes;
        }
        return true;
    };
    return walk(VERTEX_SHADER_SLOTS, 0, g_vertexCode, g_vertexCodeBytes) &&
           walk(PIXEL_SHADER_SLOTS, 2 * static_cast<size_t>(VERTEX_SHADER_SLOTS), g_pixelCode, g_pixelCodeBytes);
}

void ClearCodeTables() {
    memset(g_vertexCode, 0, sizeof(g_vertexCode));
    memset(g_pixelCode, 0, sizeof(g_pixelCode));
    memset(g_vertexCodeBytes, 0, sizeof(g_vertexCodeBytes));
    memset(g_pixelCodeBytes, 0, sizeof(g_pixelCodeBytes));
}

// ---------------------------------------------------------------- vertex declarations
struct DeclarationElement {
    uint8_t type;
    uint8_t usage;
    uint8_t usageIndex;
    uint8_t bytes;
};

// Writes at index count and returns the next free index, moving the running offset past the
// element. The caller's array must have room.
int AppendElement(D3DVERTEXELEMENT9* out, int count, int* offset, const DeclarationElement& element) {
    out[count] = {
        0, static_cast<uint16_t>(*offset), element.type, D3DDECLMETHOD_DEFAULT, element.usage, element.usageIndex};
    *offset += element.bytes;
    return count + 1;
}
}  // namespace

// ---------------------------------------------------------------- the pack
bool LoadShaderPackFromBlock(const void* block, size_t blockBytes) {
    // A pack already loaded is kept and the new block is not looked at; ReleaseShaderPack has to
    // come first to replace it.
    if (g_pack.loaded) return true;
    if (!block || blockBytes == 0) return false;
    size_t archiveBytes = 0;
    unsigned char* archiveMemory = ExpandBlock(static_cast<const unsigned char*>(block), blockBytes, &archiveBytes);
    if (!archiveMemory) return false;

    // Opened in place: the record points into the image, so it is not moved afterwards.
    ArchiveRecord& archive = g_pack.archive;
    if (OpenArchiveImage(&archive, archiveMemory, archiveBytes, SHADER_ARCHIVE_KEY) != 0) {
        FreeMemory(archiveMemory);
        return false;
    }
    size_t position = 0, stored = 0;
    const unsigned char* entry = FindArchiveFile(&archive, SHADER_PACK_FILE_NAME);
    unsigned char* pack = nullptr;
    size_t packBytes = 0;
    if (entry && LocateInArchiveImage(&archive, SHADER_PACK_FILE_NAME, &position, &stored) == 0) {
        // Below version 2 the entry is taken as stored without reading its compressed size. From
        // version 2 on, the ARCHIVE_STORED mark in that field tells a plain copy from a compressed
        // one.
        bool compressed = archive.version >= 2 && ReadLittle32(entry + ARCHIVE_ENTRY_COMPRESSED_SIZE) != ARCHIVE_STORED;
        if (compressed) {
            pack = ExpandBlock(archiveMemory + position, stored, &packBytes);
        } else if (stored > 0) {
            pack = static_cast<unsigned char*>(ZB_ALLOC(stored));
            if (pack) memcpy(pack, archiveMemory + position, stored);
            packBytes = stored;
        }
    }
    if (!pack || !IndexPack(pack, packBytes)) {
        // IndexPack may have filled some slots before it failed, and those point into the memory
        // freed next.
        ClearCodeTables();
        if (pack) FreeMemory(pack);
        CloseArchive(&archive);
        FreeMemory(archiveMemory);
        return false;
    }
    // From here g_pack owns both allocations; up to this point each failure path frees them
    // itself.
    g_pack.archiveOpen = 1;
    g_pack.archiveMemory = archiveMemory;
    g_pack.pack = pack;
    g_pack.packBytes = packBytes;
    g_pack.loaded = 1;
    return true;
}

bool LoadShaderPack() { return LoadShaderPackFromBlock(g_shaderArchiveBlock, g_shaderArchiveBlockSize); }

bool IsShaderPackLoaded() { return g_pack.loaded != 0; }

void ReleaseShaderPack() {
    // The archive is closed before the memory its record points into is freed. Zeroing g_pack
    // afterwards makes a second call do nothing, and clearing the tables removes pointers into the
    // freed pack.
    if (g_pack.archiveOpen) CloseArchive(&g_pack.archive);
    if (g_pack.archiveMemory) FreeMemory(g_pack.archiveMemory);
    if (g_pack.pack) FreeMemory(g_pack.pack);
    g_pack = {};
    ClearCodeTables();
}

// An empty slot gives null and a size of 0. A number out of range gives null and leaves the
// caller's size untouched. The pointer is valid until ReleaseShaderPack.
const uint32_t* GetVertexShaderCode(int number, size_t* bytes) {
    if (number < 0 || number >= VERTEX_SHADER_SLOTS) return nullptr;
    if (bytes) *bytes = g_vertexCodeBytes[number];
    return g_vertexCode[number];
}

const uint32_t* GetPixelShaderCode(int number, size_t* bytes) {
    if (number < 0 || number >= PIXEL_SHADER_SLOTS) return nullptr;
    if (bytes) *bytes = g_pixelCodeBytes[number];
    return g_pixelCode[number];
}

// ---------------------------------------------------------------- shader objects and the check
IDirect3DVertexShader9* GetVertexShaderObject(int number) {
    // Null also for a valid number whose shader has not been created.
    return number >= 0 && number < VERTEX_SHADER_SLOTS ? g_vertexShaders[number] : nullptr;
}

IDirect3DPixelShader9* GetPixelShaderObject(int number) {
    return number >= 0 && number < PIXEL_SHADER_SLOTS ? g_pixelShaders[number] : nullptr;
}

void ReleaseShaderObjects() {
    // Iterating by reference lets each table entry itself be set to null, so a repeated call
    // releases nothing twice.
    for (IDirect3DVertexShader9*& shader : g_vertexShaders)
        if (shader) {
            shader->Release();
            shader = nullptr;
        }
    for (IDirect3DPixelShader9*& shader : g_pixelShaders)
        if (shader) {
            shader->Release();
            shader = nullptr;
        }
}

// Starts afresh by dropping the shader objects and declarations made earlier, then decides
// shadersInUse. The flag ends as 1 only when the device has both shader capabilities, the pack
// loads, and both 2D shaders are created; a failure at any step means drawing without shaders, not
// an error for the caller.
void RunShaderCheck() {
    ReleaseShaderObjects();
    ReleaseVertexDeclarations();
    g_graphics.shadersInUse = 0;
    if (g_graphics.vertexShader2 && g_graphics.pixelShader2) {
        g_graphics.shadersInUse = 1;
        if (!LoadShaderPack()) {
            WriteLog("シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
            g_graphics.shadersInUse = 0;
        }
    }
    if (g_graphics.shadersInUse) {
        IDirect3DDevice9* device = g_graphics.device;
        const uint32_t* vertexCode = GetVertexShaderCode(SHADER_2D_VERTEX, nullptr);
        const uint32_t* pixelCode = GetPixelShaderCode(SHADER_2D_PIXEL, nullptr);
        // The checks run left to right and stop at the first failure. A vertex shader made before
        // the pixel shader failed stays in its slot until ReleaseShaderObjects.
        if (!vertexCode || !pixelCode ||
            device->CreateVertexShader(vertexCode, &g_vertexShaders[SHADER_2D_VERTEX]) != D3D_OK ||
            device->CreatePixelShader(pixelCode, &g_pixelShaders[SHADER_2D_PIXEL]) != D3D_OK)
            g_graphics.shadersInUse = 0;
    }
    WriteLog(g_graphics.shadersInUse ? "プログラマブルシェーダーを使用します\n"
                                     : "プログラマブルシェーダーを使用しません\n");
    const float vertexConstant0[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    const float pixelConstant0[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    // Sent only after shadersInUse is settled, because the setters pass values to the device only
    // while it is 1. Otherwise just the mirrors are filled.
    SetVertexShaderConstants(0, vertexConstant0, 1);
    SetPixelShaderConstants(0, pixelConstant0, 1);
}

// ---------------------------------------------------------------- vertex declarations
int BuildVertexDeclarationElements(int number, D3DVERTEXELEMENT9 out[VERTEX_DECLARATION_MAX_ELEMENTS]) {
    if (number < 0 || number >= VERTEX_DECLARATION_COUNT) return 0;
    int texCoords = number % 9;      // k: texture-coordinate sets
    int blendSets = number / 9 % 3;  // s: pairs of blend indices and weights
    int threeNormals = number / 27;  // t: one normal or three
    int count = 0, offset = 0;
    // The order of the appends is the order in the vertex, because each offset is the sum of the
    // sizes before it. Moving one changes the offsets that follow.
    count = AppendElement(out, count, &offset, {D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12});
    for (int i = 0; i < blendSets; ++i)
        count = AppendElement(out, count, &offset,
                              {D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, static_cast<uint8_t>(i), 4});
    for (int i = 0; i < blendSets; ++i)
        count = AppendElement(out, count, &offset,
                              {D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT, static_cast<uint8_t>(i), 16});
    for (int i = 0; i < (threeNormals ? 3 : 1); ++i)
        count =
            AppendElement(out, count, &offset, {D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, static_cast<uint8_t>(i), 12});
    count = AppendElement(out, count, &offset, {D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4});
    count = AppendElement(out, count, &offset, {D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4});
    for (int j = 0; j < texCoords; ++j)
        count = AppendElement(out, count, &offset,
                              {D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, static_cast<uint8_t>(j), 16});
    out[count++] = D3DDECL_END;
    return count;
}

int CreateVertexDeclarations() {
    // Without a device or shaders there is nothing to make, and that counts as success.
    if (!g_graphics.device || !g_graphics.shadersInUse) return 0;
    int result = 0;
    for (int number = 0; number < VERTEX_DECLARATION_COUNT; ++number) {
        // Declarations that exist are kept, so another call makes only those still missing.
        if (g_declarations[number]) continue;
        D3DVERTEXELEMENT9 elements[VERTEX_DECLARATION_MAX_ELEMENTS];
        BuildVertexDeclarationElements(number, elements);
        if (g_graphics.device->CreateVertexDeclaration(elements, &g_declarations[number]) != D3D_OK) {
            // One failure does not stop the loop: the slot stays null, the others are still made,
            // and the result is -1.
            g_declarations[number] = nullptr;
            result = -1;
        }
    }
    return result;
}

IDirect3DVertexDeclaration9* GetVertexDeclaration(int number) {
    return number >= 0 && number < VERTEX_DECLARATION_COUNT ? g_declarations[number] : nullptr;
}

void ReleaseVertexDeclarations() {
    for (IDirect3DVertexDeclaration9*& declaration : g_declarations)
        if (declaration) {
            declaration->Release();
            declaration = nullptr;
        }
}

// ---------------------------------------------------------------- constants
namespace {
// Trims a range of registers to those that exist, moving the data pointer along with the start.
// Start -2 with count 5 skips eight floats and leaves start 0, count 3; a start at the last
// register with count 4 leaves count 1. False means no register is left to set, or the data is
// null.
template <int Registers>
bool ClipRegisters(int* start, const float** data, int* count) {
    if (!*data || *count <= 0 || *start >= Registers || *start + *count <= 0) return false;
    if (*start < 0) {
        *data += 4 * static_cast<size_t>(-*start);
        *count += *start;
        *start = 0;
    }
    if (*start + *count > Registers) *count = Registers - *start;
    return true;
}
}  // namespace

void SetVertexShaderConstants(int startRegister, const float* data, int count) {
    if (!ClipRegisters<VERTEX_SHADER_CONSTANTS>(&startRegister, &data, &count)) return;
    // The mirror is written even without a device or shaders. Start, data and count are the
    // clipped ones here, so the copy stays inside the array.
    memcpy(g_vertexConstants[startRegister], data, sizeof(float) * 4 * static_cast<size_t>(count));
    if (g_graphics.shadersInUse && g_graphics.device)
        g_graphics.device->SetVertexShaderConstantF(static_cast<uint32_t>(startRegister), data,
                                                    static_cast<uint32_t>(count));
}

void SetPixelShaderConstants(int startRegister, const float* data, int count) {
    if (!ClipRegisters<PIXEL_SHADER_CONSTANTS>(&startRegister, &data, &count)) return;
    memcpy(g_pixelConstants[startRegister], data, sizeof(float) * 4 * static_cast<size_t>(count));
    if (g_graphics.shadersInUse && g_graphics.device)
        g_graphics.device->SetPixelShaderConstantF(static_cast<uint32_t>(startRegister), data,
                                                   static_cast<uint32_t>(count));
}

// Points at the four floats of the live mirror, so later sets show through it; null when the
// register is out of range.
const float* GetVertexShaderConstantMirror(int reg) {
    return reg >= 0 && reg < VERTEX_SHADER_CONSTANTS ? g_vertexConstants[reg] : nullptr;
}

const float* GetPixelShaderConstantMirror(int reg) {
    return reg >= 0 && reg < PIXEL_SHADER_CONSTANTS ? g_pixelConstants[reg] : nullptr;
}

}  // namespace zb
