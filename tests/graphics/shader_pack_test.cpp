// The shader pack: the one built with the library loads and every shader is
// found at its number; packs that do not hold together are refused with
// nothing left allocated; the shader check and the vertex declarations on an
// adapter with shader model 2, and without it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/graphics_state.h"
#include "graphics/shader_pack.h"
#include "graphics/shader_pack_contents.h"
#include "tests/graphics/graphics_harness.h"
#include "tools/zbarc/zba_compress.h"
#include "tools/zbarc/zba_writer.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Builds small shader packs in memory, loads them and compares what comes back with freshly made
// tokens. A pack is laid out by MakePack, archived and compressed by MakeArchiveBlock, and handed
// to the loader; ExpectStandIn then looks each shader up by number. The loaded pack is global
// state, so the ShaderPackTest fixture releases it after each test. The declaration tests compare
// built vertex elements with a written-out table and need no device. The ShaderCheck tests change
// the adapter's settings first and then start the graphics, since the start decides whether
// shaders are used.
bool Contains(const int* begin, const int* end, int number) {
    for (const int* p = begin; p != end; ++p)
        if (*p == number) return true;
    return false;
}

// Makes the expected tokens again from the same number and kind and compares them byte for byte.
// The null and size checks are assertions because memcmp would otherwise read through a null
// pointer or past the code. A failed assertion leaves only this helper; the calling test goes on
// with its next number.
void ExpectStandIn(int number, bool pixel) {
    size_t bytes = 0;
    const uint32_t* code = pixel ? GetPixelShaderCode(number, &bytes) : GetVertexShaderCode(number, &bytes);
    ASSERT_NE(code, nullptr) << (pixel ? "pixel " : "vertex ") << number;
    ASSERT_EQ(bytes, SHADER_STAND_IN_TOKENS * 4u);
    uint32_t expected[SHADER_STAND_IN_TOKENS];
    MakeShaderStandIn(number, pixel, expected);
    EXPECT_EQ(memcmp(code, expected, sizeof(expected)), 0) << (pixel ? "pixel " : "vertex ") << number;
}

// An expanded pack: the size tables, then the code of each listed shader (its stand-in).
std::string MakePack(const std::vector<int>& vertex, const std::vector<int>& pixel) {
    // Zero-filled tables mean that a slot which is not listed has size 0, that is, no shader.
    std::string pack(SHADER_PACK_TABLE_BYTES, '\0');
    std::string code;
    auto add = [&](int slot, int number, bool isPixel) {
        pack[2 * slot] = SHADER_STAND_IN_TOKENS * 4;
        uint32_t tokens[SHADER_STAND_IN_TOKENS];
        MakeShaderStandIn(number, isPixel, tokens);
        code.append(reinterpret_cast<const char*>(tokens), sizeof(tokens));
    };
    for (int n : vertex) add(n, n, false);
    // Pixel sizes follow all the vertex sizes in one table, so pixel shader n has the slot
    // VERTEX_SHADER_SLOTS + n.
    for (int n : pixel) add(VERTEX_SHADER_SLOTS + n, n, true);
    return pack + code;
}

// The compressed archive block holding `files`, packed with `key`.
std::vector<unsigned char> MakeArchiveBlock(const std::vector<std::pair<std::string, std::string>>& files,
                                            const std::string& key, bool storeOnly = false) {
    // The files become direct children of an unnamed root directory, in the order given.
    ZbaNode root;
    root.isDirectory = true;
    for (const auto& [name, data] : files) {
        ZbaNode file;
        file.name = name;
        file.data = data;
        root.children.push_back(file);
    }
    ZbaPackOptions options;
    options.keyString = key;
    // This choice concerns the archive's own packing of its files; the finished archive goes
    // through CompressZbaBlock below in either case.
    options.storeOnly = storeOnly;
    std::vector<unsigned char> archive;
    std::string error;
    // These are expectations and not assertions because a fatal gtest assertion cannot be used in
    // a function that returns a value.
    EXPECT_TRUE(BuildZbaArchive(root, options, &archive, &error)) << error;
    std::vector<unsigned char> block;
    EXPECT_TRUE(CompressZbaBlock(archive.data(), archive.size(), &block));
    return block;
}

class ShaderPackTest : public ::testing::Test {
protected:
    // Runs after a failed assertion as well. Without it a pack left loaded would reach the next
    // test, where LoadShaderPack keeps a pack that is already there.
    void TearDown() override { ReleaseShaderPack(); }
};
}  // namespace

TEST_F(ShaderPackTest, TheEmbeddedPackHoldsEveryShaderAtItsNumber) {
    ASSERT_GT(g_shaderArchiveBlockSize, 0u);
    ASSERT_TRUE(LoadShaderPack());
    EXPECT_TRUE(IsShaderPackLoaded());
    EXPECT_TRUE(LoadShaderPack()) << "loading again keeps the pack";
    for (int number : PACK_VERTEX_SHADER_NUMBERS) ExpectStandIn(number, false);
    for (int number : PACK_PIXEL_SHADER_NUMBERS) ExpectStandIn(number, true);
    // The two of 2D drawing are there; every other number, and every number out of range, has none.
    EXPECT_NE(GetVertexShaderCode(SHADER_2D_VERTEX, nullptr), nullptr);
    EXPECT_NE(GetPixelShaderCode(SHADER_2D_PIXEL, nullptr), nullptr);
    // The loops above prove that each listed number has code. If the count of non-null slots then
    // equals the length of the list, no unlisted number has any.
    int present = 0;
    for (int n = 0; n < VERTEX_SHADER_SLOTS; ++n) present += GetVertexShaderCode(n, nullptr) != nullptr;
    EXPECT_EQ(present, static_cast<int>(std::size(PACK_VERTEX_SHADER_NUMBERS)));
    present = 0;
    for (int n = 0; n < PIXEL_SHADER_SLOTS; ++n) present += GetPixelShaderCode(n, nullptr) != nullptr;
    EXPECT_EQ(present, static_cast<int>(std::size(PACK_PIXEL_SHADER_NUMBERS)));
    EXPECT_FALSE(Contains(std::begin(PACK_VERTEX_SHADER_NUMBERS), std::end(PACK_VERTEX_SHADER_NUMBERS), 0));
    EXPECT_EQ(GetVertexShaderCode(-1, nullptr), nullptr);
    // The slot count itself is the first number out of range. For a vertex shader it is also where
    // the pixel sizes begin in the joint table, so a missing bound would find a pixel shader's
    // entry.
    EXPECT_EQ(GetVertexShaderCode(VERTEX_SHADER_SLOTS, nullptr), nullptr);
    EXPECT_EQ(GetPixelShaderCode(PIXEL_SHADER_SLOTS, nullptr), nullptr);

    ReleaseShaderPack();
    EXPECT_FALSE(IsShaderPackLoaded());
    // After the release a lookup gives null, even for a number that was present a moment ago.
    EXPECT_EQ(GetVertexShaderCode(SHADER_2D_VERTEX, nullptr), nullptr);
}

TEST_F(ShaderPackTest, AStoredPackLoadsLikeACompressedOne) {
    // The number 70000 does not fit in 16 bits; its size entry lies at byte 140,000 of the tables.
    // This catches a lookup that narrows the number.
    std::vector<unsigned char> block =
        MakeArchiveBlock({{SHADER_PACK_FILE_NAME, MakePack({3, 70000}, {9})}}, SHADER_ARCHIVE_KEY, true);
    ASSERT_TRUE(LoadShaderPackFromBlock(block.data(), block.size()));
    ExpectStandIn(3, false);
    ExpectStandIn(70000, false);
    ExpectStandIn(9, true);
    // A pack may lack the 2D vertex shader and still load; the lookup of that number simply gives
    // null.
    EXPECT_EQ(GetVertexShaderCode(SHADER_2D_VERTEX, nullptr), nullptr);
}

TEST_F(ShaderPackTest, RefusesPacksThatDoNotHoldTogether) {
    // The sound pack from which the damaged ones are made: vertex shader 5 and pixel shader 6,
    // each with 24 bytes of code. Each copy is spoiled in one way, so a refusal can be put down to
    // that one fault.
    std::string good = MakePack({5}, {6});
    std::string ragged = good;
    ragged[2 * 5] = 6;  // six bytes: not whole tokens
    std::string overlong = good;
    overlong[2 * 5 + 1] = 0x10;  // 4,096 + 24 bytes claimed, 48 present
    // Drops all the code and the last two-byte entry, leaving tables that are one size short.
    std::string shortTables = good.substr(0, SHADER_PACK_TABLE_BYTES - 2);

    struct Case {
        const char* name;
        std::vector<unsigned char> block;
    };
    // Kept apart from the cases because the truncated and oversized blocks are cut from it, and
    // because it has to load at the end.
    std::vector<unsigned char> valid = MakeArchiveBlock({{SHADER_PACK_FILE_NAME, good}}, SHADER_ARCHIVE_KEY);
    std::vector<Case> cases = {
        {"wrong key", MakeArchiveBlock({{SHADER_PACK_FILE_NAME, good}}, "SomeOtherKey")},
        {"no pack file", MakeArchiveBlock({{"Other.bin", good}}, SHADER_ARCHIVE_KEY)},
        {"empty pack file", MakeArchiveBlock({{SHADER_PACK_FILE_NAME, ""}}, SHADER_ARCHIVE_KEY)},
        {"tables cut short", MakeArchiveBlock({{SHADER_PACK_FILE_NAME, shortTables}}, SHADER_ARCHIVE_KEY)},
        {"ragged size", MakeArchiveBlock({{SHADER_PACK_FILE_NAME, ragged}}, SHADER_ARCHIVE_KEY)},
        {"size past the end", MakeArchiveBlock({{SHADER_PACK_FILE_NAME, overlong}}, SHADER_ARCHIVE_KEY)},
        {"truncated block", std::vector<unsigned char>(valid.begin(), valid.end() - 7)},
        {"header only", std::vector<unsigned char>(valid.begin(), valid.begin() + 9)},
        {"not a block", std::vector<unsigned char>(64, 0xA5)},
    };
    // A block that declares far more than it is.
    std::vector<unsigned char> huge = valid;
    // The declared size is little-endian with its top byte at index 3, so the block now claims at
    // least 0x7F000000 bytes, just under 2 GB, while its real length is unchanged.
    huge[3] = 0x7F;
    cases.push_back({"declares 2 GB", huge});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadShaderPackFromBlock(c.block.data(), c.block.size()));
        EXPECT_FALSE(IsShaderPackLoaded());
        // Number 5 is in the sound pack, so code found here would mean that a refused pack had
        // been kept in part.
        EXPECT_EQ(GetVertexShaderCode(5, nullptr), nullptr);
    }
    EXPECT_FALSE(LoadShaderPackFromBlock(nullptr, 100));
    // The same archive, whole, loads.
    ASSERT_TRUE(LoadShaderPackFromBlock(valid.data(), valid.size()));
    ExpectStandIn(6, true);
    ExpectStandIn(5, false);
}

namespace {
// Element: usage, usage index, type, offset.
struct Element {
    uint8_t usage, index, type;
    uint16_t offset;
};
struct DeclarationCase {
    int number;
    std::vector<Element> elements;  // before the end marker
};

// A number is 27 if there are three normals, plus 9 for each blend set, plus the count of texture
// coordinate sets from 0 to 8. Elements are packed without gaps: FLOAT3 takes 12 bytes, FLOAT4
// takes 16, UBYTE4 and D3DCOLOR take 4. For number 10 the normal lies at 12 + 4 + 16 = 32, the
// colours at 44 and 48 and the coordinates at 52.
const DeclarationCase DECLARATION_CASES[] = {
    {0,
     {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
      {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, 12},
      {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 24},
      {D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 28}}},
    {9 + 1,  // one blend set, one texture coordinate set
     {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
      {D3DDECLUSAGE_BLENDINDICES, 0, D3DDECLTYPE_UBYTE4, 12},
      {D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT4, 16},
      {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, 32},
      {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 44},
      {D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 48},
      {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT4, 52}}},
    {18,
     {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
      {D3DDECLUSAGE_BLENDINDICES, 0, D3DDECLTYPE_UBYTE4, 12},
      {D3DDECLUSAGE_BLENDINDICES, 1, D3DDECLTYPE_UBYTE4, 16},
      {D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT4, 20},
      {D3DDECLUSAGE_BLENDWEIGHT, 1, D3DDECLTYPE_FLOAT4, 36},
      {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, 52},
      {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 64},
      {D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 68}}},
    {27,
     {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
      {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, 12},
      {D3DDECLUSAGE_NORMAL, 1, D3DDECLTYPE_FLOAT3, 24},
      {D3DDECLUSAGE_NORMAL, 2, D3DDECLTYPE_FLOAT3, 36},
      {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 48},
      {D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 52}}},
    {27 + 9,
     {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
      {D3DDECLUSAGE_BLENDINDICES, 0, D3DDECLTYPE_UBYTE4, 12},
      {D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT4, 16},
      {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, 32},
      {D3DDECLUSAGE_NORMAL, 1, D3DDECLTYPE_FLOAT3, 44},
      {D3DDECLUSAGE_NORMAL, 2, D3DDECLTYPE_FLOAT3, 56},
      {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 68},
      {D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 72}}},
    {27 + 18 + 8,  // the last: three normals, two blend sets, eight texture coordinate sets
     {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
      {D3DDECLUSAGE_BLENDINDICES, 0, D3DDECLTYPE_UBYTE4, 12},
      {D3DDECLUSAGE_BLENDINDICES, 1, D3DDECLTYPE_UBYTE4, 16},
      {D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT4, 20},
      {D3DDECLUSAGE_BLENDWEIGHT, 1, D3DDECLTYPE_FLOAT4, 36},
      {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, 52},
      {D3DDECLUSAGE_NORMAL, 1, D3DDECLTYPE_FLOAT3, 64},
      {D3DDECLUSAGE_NORMAL, 2, D3DDECLTYPE_FLOAT3, 76},
      {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 88},
      {D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 92},
      {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT4, 96},
      {D3DDECLUSAGE_TEXCOORD, 1, D3DDECLTYPE_FLOAT4, 112},
      {D3DDECLUSAGE_TEXCOORD, 2, D3DDECLTYPE_FLOAT4, 128},
      {D3DDECLUSAGE_TEXCOORD, 3, D3DDECLTYPE_FLOAT4, 144},
      {D3DDECLUSAGE_TEXCOORD, 4, D3DDECLTYPE_FLOAT4, 160},
      {D3DDECLUSAGE_TEXCOORD, 5, D3DDECLTYPE_FLOAT4, 176},
      {D3DDECLUSAGE_TEXCOORD, 6, D3DDECLTYPE_FLOAT4, 192},
      {D3DDECLUSAGE_TEXCOORD, 7, D3DDECLTYPE_FLOAT4, 208}}},
};
}  // namespace

TEST(VertexDeclarations, ElementsFollowTheLayoutOfEachNumber) {
    for (const DeclarationCase& c : DECLARATION_CASES) {
        SCOPED_TRACE(c.number);
        D3DVERTEXELEMENT9 elements[VERTEX_DECLARATION_MAX_ELEMENTS];
        int count = BuildVertexDeclarationElements(c.number, elements);
        // The returned count includes the end marker, hence the 1. It is asserted because the loop
        // and the marker check below read elements by it.
        ASSERT_EQ(count, static_cast<int>(c.elements.size()) + 1);
        for (size_t i = 0; i < c.elements.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(elements[i].Stream, 0);
            EXPECT_EQ(elements[i].Method, D3DDECLMETHOD_DEFAULT);
            EXPECT_EQ(elements[i].Usage, c.elements[i].usage);
            EXPECT_EQ(elements[i].UsageIndex, c.elements[i].index);
            EXPECT_EQ(elements[i].Type, c.elements[i].type);
            EXPECT_EQ(elements[i].Offset, c.elements[i].offset);
        }
        // Stream 0xFF with an unused type is Direct3D's end of a declaration; without it the
        // runtime would read on past the last element.
        EXPECT_EQ(elements[count - 1].Stream, 0xFF);
        EXPECT_EQ(elements[count - 1].Type, D3DDECLTYPE_UNUSED);
    }
    D3DVERTEXELEMENT9 elements[VERTEX_DECLARATION_MAX_ELEMENTS];
    // Numbers on both sides of the range give 0 elements, so not even an end marker is counted.
    EXPECT_EQ(BuildVertexDeclarationElements(-1, elements), 0);
    EXPECT_EQ(BuildVertexDeclarationElements(VERTEX_DECLARATION_COUNT, elements), 0);
}

namespace {
class ShaderCheck : public GraphicsHarness {};

// Has to be called before Start(), as the versions are looked at during the start and later
// changes would not alter the outcome tested here.
void UseShaderModel2(RenderAdapterSettings* adapter) {
    adapter->vertexShaderVersion = D3DVS_VERSION(2, 0);
    adapter->pixelShaderVersion = D3DPS_VERSION(2, 0);
}
}  // namespace

TEST_F(ShaderCheck, WithoutShaderModel2NoShadersAreUsed) {
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(g_graphics.shadersInUse, 0);
    EXPECT_FALSE(IsShaderPackLoaded()) << "the pack is loaded only when shaders may be used";
    EXPECT_TRUE(LogHasLine("プログラマブルシェーダーを使用しません"));
    // Without shaders no declarations are made, so even the valid number 0 gives null.
    EXPECT_EQ(GetVertexDeclaration(0), nullptr);
    // The mirrors hold the first constants even without shaders.
    const float* vertex0 = GetVertexShaderConstantMirror(0);
    const float* pixel0 = GetPixelShaderConstantMirror(0);
    EXPECT_EQ(vertex0[1], 1.0f);
    EXPECT_EQ(pixel0[1], 0.5f);
    EXPECT_EQ(pixel0[3], 2.0f);
    End();
}

TEST_F(ShaderCheck, ShaderModel2MakesTheShadersAndDeclarations) {
    UseShaderModel2(&Adapter());
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(g_graphics.shaderModel2Adapter, 1);
    EXPECT_EQ(g_graphics.vertexShader2, 1);
    EXPECT_EQ(g_graphics.pixelShader2, 1);
    EXPECT_EQ(g_graphics.shadersInUse, 1);
    EXPECT_TRUE(LogHasLine("IDirect3DDevice9 オブジェクトを取得します.... ハードウエア頂点演算を使用します"));
    EXPECT_TRUE(LogHasLine("プログラマブルシェーダーを使用します"));
    EXPECT_TRUE(IsShaderPackLoaded());
    EXPECT_NE(GetVertexShaderObject(SHADER_2D_VERTEX), nullptr);
    EXPECT_NE(GetPixelShaderObject(SHADER_2D_PIXEL), nullptr);
    EXPECT_EQ(GetVertexShaderObject(1), nullptr) << "only the two 2D shaders are made by the check";
    for (int number = 0; number < VERTEX_DECLARATION_COUNT; ++number)
        EXPECT_NE(GetVertexDeclaration(number), nullptr) << number;
    // The constant setters reach the device while shaders are in use.
    const float constant[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    // The setter writes to two places, the device's register and the library's mirror. Each is
    // read back separately, since agreement in one says nothing about the other.
    SetVertexShaderConstants(7, constant, 1);
    float read[4] = {};
    ASSERT_EQ(g_graphics.device->GetVertexShaderConstantF(7, read, 1), D3D_OK);
    EXPECT_EQ(memcmp(read, constant, sizeof(read)), 0);
    EXPECT_EQ(memcmp(GetVertexShaderConstantMirror(7), constant, sizeof(constant)), 0);
    End();
    EXPECT_FALSE(IsShaderPackLoaded()) << "the end frees the pack";
    EXPECT_EQ(GetVertexDeclaration(0), nullptr);
    // The end has to drop objects made by the old device, or a later start would find pointers to
    // them.
    EXPECT_EQ(GetVertexShaderObject(SHADER_2D_VERTEX), nullptr);
}

TEST_F(ShaderCheck, SoftwareVertexProcessingGivesUpShaders) {
    UseShaderModel2(&Adapter());
    // The adapter still reports shader model 2, but refusing mixed vertex processing pushes the
    // device creation down to software. The library must then clear its shader model 2 flag as
    // well.
    Adapter().refusedVertexProcessing = D3DCREATE_MIXED_VERTEXPROCESSING;
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(LogHasLine("IDirect3DDevice9 オブジェクトを取得します.... ソフトウエア頂点演算を使用します"));
    EXPECT_EQ(g_graphics.shaderModel2Adapter, 0);
    EXPECT_EQ(g_graphics.shadersInUse, 0);
    EXPECT_TRUE(LogHasLine("プログラマブルシェーダーを使用しません"));
    End();
}

// Works on the mirrors alone, without starting the graphics. Clipping at the low end must also
// skip the source values of the dropped registers: from register -1 with two registers, values 1
// to 4 are passed over and register 0 receives 5 to 8.
TEST(ShaderConstants, RegistersOutOfRangeAreClipped) {
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SetPixelShaderConstants(PIXEL_SHADER_CONSTANTS - 1, values, 2);  // the second register does not exist
    EXPECT_EQ(GetPixelShaderConstantMirror(PIXEL_SHADER_CONSTANTS - 1)[0], 1.0f);
    SetVertexShaderConstants(-1, values, 2);  // the first does not
    EXPECT_EQ(GetVertexShaderConstantMirror(0)[0], 5.0f);
    // A start beyond the last register and a null source are both ignored, so register 0 still
    // holds the 5 written before.
    SetVertexShaderConstants(VERTEX_SHADER_CONSTANTS, values, 1);
    SetVertexShaderConstants(0, nullptr, 1);
    EXPECT_EQ(GetVertexShaderConstantMirror(0)[0], 5.0f);
    EXPECT_EQ(GetVertexShaderConstantMirror(VERTEX_SHADER_CONSTANTS), nullptr);
}

}  // namespace zb
