// zbarc: makes, lists and unpacks ZBA archives.
//
//   zbarc pack [-k KEY] [-f FILL] [-s] [-V VERSION] DIR OUT   pack the contents of DIR into OUT
//   zbarc list [-k KEY] [-f FILL] ARCHIVE                     names, sizes, stored or compressed
//   zbarc extract [-k KEY] [-f FILL] ARCHIVE DIR              unpack into DIR (created when absent)
//   zbarc compress IN OUT                                     one compressed block, as DecompressBlock reads it
//
// -k gives the key string, -f the key's fill byte used without one, -s stores
// every file, -V writes an older version (0 to 3; 3 is the default). Reading
// uses the library's own archive reader, with the same key as writing.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "file/archive.h"
#include "tools/zbarc/file_times.h"
#include "tools/zbarc/zba_compress.h"
#include "tools/zbarc/zba_writer.h"
#include "zblib.h"

namespace zb {

namespace {
// haveKey tells an empty key given with -k from no -k at all, which keyString alone cannot show.
struct Arguments {
    ZbaPackOptions pack;
    bool haveKey = false;
    std::vector<std::string> positional;
};

// The returned 2 becomes the exit status for a wrong command line; commands that fail while
// working return 1.
int Usage() {
    fprintf(stderr,
            "usage: zbarc pack [-k KEY] [-f FILL] [-s] [-V VERSION] DIR OUT\n"
            "       zbarc list [-k KEY] [-f FILL] ARCHIVE\n"
            "       zbarc extract [-k KEY] [-f FILL] ARCHIVE DIR\n"
            "       zbarc compress IN OUT\n");
    return 2;
}

// Starts at 2, as argv[1] is the command. Options and positional arguments may be mixed in any
// order, and a repeated option replaces the earlier value. Messages are printed here, so the
// caller only has to exit.
bool ParseArguments(int argc, char** argv, Arguments* out) {
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it. The next
        // argument is taken whatever it looks like: "-k -s" makes "-s" the key.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                fprintf(stderr, "zbarc: %s needs a value\n", what);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "-k") {
            const char* v = value("-k");
            if (!v) return false;
            out->pack.keyString = v;
            out->haveKey = true;
        } else if (a == "-f") {
            const char* v = value("-f");
            if (!v) return false;
            char* end = nullptr;
            // Base 0 accepts 0x1F and octal as well as decimal, so 010 means 8. Trailing text, as
            // in 12x, leaves end on the x and is refused.
            long fill = strtol(v, &end, 0);
            if (*end || fill < 0 || fill > 255) {
                fprintf(stderr, "zbarc: the fill byte is 0 to 255\n");
                return false;
            }
            out->pack.fillByte = static_cast<int>(fill);
        } else if (a == "-s") {
            out->pack.storeOnly = true;
        } else if (a == "-V") {
            const char* v = value("-V");
            if (!v) return false;
            // The range is not checked here; BuildZbaArchive refuses versions outside it.
            out->pack.version = atoi(v);
        } else if (a.size() > 1 && a[0] == '-') {
            fprintf(stderr, "zbarc: unknown option %s\n", a.c_str());
            return false;
        } else {
            out->positional.push_back(a);
        }
    }
    return true;
}

// Replaces the contents of out. An empty file succeeds and leaves it empty.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Replaces an existing file. A stream that failed to open ignores the write and converts to false,
// so opening needs no test of its own.
bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// ---------------------------------------------------------------- reading through the library's reader
struct OpenedArchive {
    // The record is opened on these bytes, so the two are kept together until CloseArchive.
    std::vector<unsigned char> bytes;
    ArchiveRecord record{};
};

// On true the caller must call CloseArchive on the record; on false the message has been printed
// and the callers simply return.
bool OpenForReading(const Arguments& args, const std::string& path, OpenedArchive* archive) {
    // Has to come before OpenArchiveImage, which takes a key string but no fill byte.
    if (args.pack.fillByte >= 0) SetArchiveKeyFillByte(args.pack.fillByte);
    if (!ReadWholeFile(path, &archive->bytes)) {
        fprintf(stderr, "zbarc: cannot read %s\n", path.c_str());
        return false;
    }
    if (OpenArchiveImage(&archive->record, archive->bytes.data(), archive->bytes.size(),
                         args.haveKey ? args.pack.keyString.c_str() : nullptr) != 0) {
        fprintf(stderr, "zbarc: %s is not a ZBA archive (or the key differs)\n", path.c_str());
        return false;
    }
    return true;
}

// A name that is safe to create inside the target folder: no separators outside Shift-JIS pairs, no "." or "..".
bool SafeToWrite(const char* name) {
    // An empty name would make the joined path mean the folder itself.
    if (!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (*p == '/') return false;
        // The second byte of a pair may equal a backslash without being one. Testing p[1] keeps
        // the loop from stepping over the closing zero.
        if (IsShiftJisLeadByte(*p) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '\\') return false;
    }
    return true;
}

// Visits an archive's folders depth first, starting from a directory record. failed is shared by
// all levels of the recursion: whoever sets it, the walk or the visitor, ends the whole walk.
// Since visited is never cleared, a Walker serves for one pass.
struct Walker {
    ArchiveRecord* record;
    std::set<uint32_t> visited;  // a directory reached twice would loop for ever
    bool failed = false;

    // Calls visit for a folder before its contents, which lets Extract create the folder before
    // the files in it. A visitor returning false stops everything.
    template <typename Visit>
    void Walk(uint32_t directory, const std::string& prefix, int depth, Visit&& visit) {
        // insert reports false in second when the record was already there. The depth limit also
        // bounds the recursion for long chains of distinct folders.
        if (depth > 64 || !visited.insert(directory).second) {
            fprintf(stderr, "zbarc: the archive's folders loop or nest too deeply at %s\n", prefix.c_str());
            failed = true;
            return;
        }
        int count = GetArchiveDirectoryEntryCount(record, directory);
        if (count < 0) {
            fprintf(stderr, "zbarc: a damaged folder record at %s\n", prefix.c_str());
            failed = true;
            return;
        }
        // failed is tested on each turn because the nested Walk below returns nothing; this is how
        // its failure gets up here.
        for (int i = 0; i < count && !failed; ++i) {
            ArchiveEntryInfo info;
            if (GetArchiveDirectoryEntry(record, directory, i, &info) != 0) {
                fprintf(stderr, "zbarc: a damaged entry in %s\n", prefix.empty() ? "the root" : prefix.c_str());
                failed = true;
                return;
            }
            // The root has an empty prefix, so its entries become "a" rather than "/a".
            std::string path = prefix.empty() ? info.name : prefix + "/" + info.name;
            if (!visit(info, path)) {
                failed = true;
                return;
            }
            if (info.isDirectory) Walk(info.directoryRecord, path, depth + 1, visit);
        }
    }
};

// Fetches one file's contents at its unpacked size. Fewer bytes than the entry promises count as a
// failure, and data then holds a partly filled buffer the caller must not use.
bool ReadEntry(ArchiveRecord* record, const ArchiveEntryInfo& info, std::string* data) {
    ArchiveEntryStream stream;
    if (OpenArchiveEntryAt(&stream, record, info.entry, 0) != 0) return false;
    data->resize(info.size);
    // An empty file skips the read, and 0 matches its size.
    size_t got = info.size ? ReadArchiveEntry(&stream, data->data(), info.size) : 0;
    CloseArchiveEntry(&stream);
    return got == info.size;
}

// ---------------------------------------------------------------- commands
int Pack(const Arguments& args) {
    if (args.positional.size() != 2) return Usage();
    ZbaNode root;
    std::string error;
    std::vector<unsigned char> archive;
    // The second call runs only if the first succeeded, so error holds the reason from whichever
    // one failed. The whole tree is in memory before OUT is written: a new OUT inside DIR is not
    // packed into itself, though an OUT left there by an earlier run is.
    if (!LoadZbaTree(args.positional[0], &root, &error) || !BuildZbaArchive(root, args.pack, &archive, &error)) {
        fprintf(stderr, "zbarc: %s\n", error.c_str());
        return 1;
    }
    if (!WriteWholeFile(args.positional[1], archive.data(), archive.size())) {
        fprintf(stderr, "zbarc: cannot write %s\n", args.positional[1].c_str());
        return 1;
    }
    return 0;
}

// Only the entries are walked and no file data is read, so damage inside a file's data does not
// show here.
int List(const Arguments& args) {
    if (args.positional.size() != 1) return Usage();
    OpenedArchive archive;
    if (!OpenForReading(args, args.positional[0], &archive)) return 1;
    Walker walker;
    walker.record = &archive.record;
    // Record 0 is the root, as BuildZbaArchive numbers it.
    walker.Walk(0, "", 0, [](const ArchiveEntryInfo& info, const std::string& path) {
        if (info.isDirectory)
            printf("%10s  %-22s  %s/\n", "", "folder", path.c_str());
        else if (info.compressed)
            printf("%10u  compressed %10u  %s\n", info.size, info.compressedSize, path.c_str());
        else
            printf("%10u  %-22s  %s\n", info.size, "stored", path.c_str());
        return true;
    });
    CloseArchive(&archive.record);
    return walker.failed ? 1 : 0;
}

// Stops at the first entry that is refused or fails; what was unpacked before it stays on disk.
int Extract(const Arguments& args) {
    if (args.positional.size() != 2) return Usage();
    OpenedArchive archive;
    if (!OpenForReading(args, args.positional[0], &archive)) return 1;
    std::filesystem::path target = args.positional[1];
    std::error_code failure;
    std::filesystem::create_directories(target, failure);
    Walker walker;
    walker.record = &archive.record;
    ArchiveRecord* record = &archive.record;
    walker.Walk(0, "", 0, [&](const ArchiveEntryInfo& info, const std::string& path) {
        // Tests the single name and not path, which contains the walker's own slashes. The folders
        // in front of it were tested on their own visits, since a parent is visited first.
        if (!SafeToWrite(info.name)) {
            fprintf(stderr, "zbarc: refusing the name '%s'\n", path.c_str());
            return false;
        }
        std::filesystem::path where = target / path;
        if (info.isDirectory) {
            std::error_code made;
            // A folder that already exists is no error, so unpacking over an earlier result works.
            std::filesystem::create_directories(where, made);
            if (made) fprintf(stderr, "zbarc: cannot make %s\n", where.string().c_str());
            return !made;
        }
        std::string data;
        if (!ReadEntry(record, info, &data)) {
            fprintf(stderr, "zbarc: cannot read %s from the archive\n", path.c_str());
            return false;
        }
        if (!WriteWholeFile(where.string(), data.data(), data.size())) {
            fprintf(stderr, "zbarc: cannot write %s\n", where.string().c_str());
            return false;
        }
        // Comes after the file was written and closed, as writing would set a new time. A zero
        // time leaves the disk's own; folders have returned above and keep theirs.
        if (info.lastWriteTime) zb::SetDiskLastWriteTime(where, info.lastWriteTime);
        return true;
    });
    CloseArchive(&archive.record);
    return walker.failed ? 1 : 0;
}

// The output is a bare block, with neither archive header nor scrambling. An empty input still
// succeeds: it gives the 9-byte header alone, with size 0 and block size 9.
int Compress(const Arguments& args) {
    if (args.positional.size() != 2) return Usage();
    std::vector<unsigned char> input, block;
    if (!ReadWholeFile(args.positional[0], &input)) {
        fprintf(stderr, "zbarc: cannot read %s\n", args.positional[0].c_str());
        return 1;
    }
    if (!CompressZbaBlock(input.data(), input.size(), &block) ||
        !WriteWholeFile(args.positional[1], block.data(), block.size())) {
        fprintf(stderr, "zbarc: cannot compress into %s\n", args.positional[1].c_str());
        return 1;
    }
    return 0;
}
}  // namespace

}  // namespace zb

using namespace zb;

// Options are parsed before the command is looked at, so a bad option is reported first, and one
// the command has no use for, such as -s with list, is accepted without effect.
int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    Arguments args;
    if (!ParseArguments(argc, argv, &args)) return 2;
    std::string command = argv[1];
    if (command == "pack") return Pack(args);
    if (command == "list") return List(args);
    if (command == "extract") return Extract(args);
    if (command == "compress") return Compress(args);
    return Usage();
}
