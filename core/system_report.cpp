// The system report written at start: library version, operating system,
// processor vendor, name, speed and instruction sets.
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/log.h"
#include "core/system_state.h"
#include "platform/os/os.h"

namespace zb {
using namespace win32;

namespace {
// Logs the library version, the operating system and the processor's abilities, and keeps the
// findings in g_system.sysInfo. WriteSystemReport drives the steps. The processor probe has to
// come before the speed measurement, because it finds out whether there is a time stamp counter to
// measure with.
constexpr const char* LIBRARY_VERSION = "3.01a";

void ReportOperatingSystem(SystemInfo& info) {
    WriteLog("ＯＳ  ");
    char name[64];
    char release[96];
    int build = 0;
    OsGetSystemVersion(name, sizeof(name), release, sizeof(release), &build);
    snprintf(info.osDescription, sizeof(info.osDescription), "%s ( Build %d %s )", name, build, release);
    WriteLogFormat("%s", info.osDescription);
}

struct ProcessorProbe {
    // Each level includes the ones below it, so the report can test with >=.
    int level;  // 0 no cpuid, 1 cpuid, 3 MMX, 4 SSE, 5 SSE2
    // Three pieces of four characters, each with a terminator that the zeroed probe supplies.
    char vendor[3][5];
    char brand[49];
};

ProcessorProbe ProbeProcessor(SystemInfo& info) {
    ProcessorProbe probe{};
    uint32_t words[4];
    if (!OsCpuId(0, words)) return probe;
    probe.level = 1;
    // Vendor text: words b, d, c.
    memcpy(probe.vendor[0], &words[1], 4);
    memcpy(probe.vendor[1], &words[3], 4);
    memcpy(probe.vendor[2], &words[2], 4);
    uint32_t features[4];
    OsCpuId(1, features);
    info.hasTimeStampCounter = (features[3] >> 4) & 1;
    uint32_t extended[4];
    OsCpuId(0x80000000u, extended);
    // The brand text needs leaves 0x80000002 to 0x80000004, so the highest supported extended leaf
    // is asked first. Three parts of 16 bytes fill 48, and the last byte stays zero.
    if (extended[0] >= 0x80000004u) {
        for (uint32_t leaf = 0; leaf < 3; ++leaf) {
            uint32_t part[4];
            OsCpuId(0x80000002u + leaf, part);
            memcpy(probe.brand + leaf * 16, part, 16);
        }
    }
    // Feature bits 23, 25 and 26 stand for MMX, SSE and SSE2. The tests are nested, so a higher
    // level is reached only when the lower sets are present.
    if ((features[3] >> 23) & 1) {
        probe.level = 3;
        if ((features[3] >> 25) & 1) {
            probe.level = 4;
            if ((features[3] >> 26) & 1) probe.level = 5;
        }
    }
    return probe;
}

void MeasureProcessorSpeed(SystemInfo& info) {
    uint64_t first = OsReadTimeStampCounter();
    int start = GetTickMilliseconds(0);
    // A plain difference turns hugely negative when the tick wraps during the wait, and the wait never ends.
    while (TickMillisecondsBetween(start, GetTickMilliseconds(0)) < 100) {
    }
    uint64_t difference = OsReadTimeStampCounter() - first;
    info.cpuSpeedMhz = static_cast<int>(difference * 0.00001);
    info.timeStampTicksPerSecond = difference * 10;
    WriteLogFormat("ＣＰＵ動作速度：大体%.2fGHz", info.cpuSpeedMhz * 0.001);
}
}  // namespace

int WriteSystemReport() {
    SystemInfo& info = g_system.sysInfo;
    WriteLog("システムの情報を出力します\n");
    LogIndent();
    WriteLogFormat("ＺＢライブラリ Ver%s", LIBRARY_VERSION);
    ReportOperatingSystem(info);

    // Cleared first because the steps below only set what they find, and the return without cpuid
    // leaves these at 0.
    info.mmx = info.sse = info.sse2 = 0;
    info.hasTimeStampCounter = 0;
    ProcessorProbe probe = ProbeProcessor(info);
    if (info.hasTimeStampCounter) MeasureProcessorSpeed(info);
    if (probe.level == 0) {
        WriteLog("ＣＰＵＩＤ命令は使えません\n");
        // This early return has to undo the indent itself, or later log lines would stay shifted.
        LogUnindent();
        return 0;
    }
    if (probe.level == 1) WriteLog("ＭＭＸは使えません\n");
    if (probe.level >= 3) {
        WriteLog("ＭＭＸ命令を使用します\n");
        info.mmx = 1;
    }
    if (probe.level >= 4) {
        WriteLog("ＳＳＥ命令が使用可能です\n");
        info.sse = 1;
    }
    if (probe.level >= 5) {
        WriteLog("ＳＳＥ２命令が使用可能です\n");
        info.sse2 = 1;
    }
    WriteLog("ＣＰＵベンダ：");
    for (const char* piece : probe.vendor) WriteLog(piece);
    WriteLog("\n");
    // Without a brand text the name line is left out and cpuName keeps its former content.
    if (probe.brand[0] != 0) {
        WriteLogFormat("ＣＰＵ名：%s", probe.brand);
        snprintf(info.cpuName, sizeof(info.cpuName), "%s", probe.brand);
    }
    LogUnindent();
    return 0;
}

}  // namespace zb
