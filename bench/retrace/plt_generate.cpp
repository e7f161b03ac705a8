// Writes a plot file for timing retrace:
//   retrace_bench_gen FILE VERSION MEGABYTES TEXTS [FONT]
// VERSION 4 or 6; MEGABYTES of elements of every kind but texts, with TEXTS
// text elements spread among them; FONT, when given, is a GLYPHER font file
// written with strokes for the characters the texts use.
// And measures a command, its output going to /dev/null:
//   retrace_bench_gen --measure PROGRAM ARGS...
// prints "WALL_SECONDS CPU_SECONDS PEAK_KB EXIT_CODE".
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fontlib/glypher_file.h"
#include "fontlib/model.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Narrows each int to its low byte, which lets callers mix constants and computed ints in one list
// without casts.
void put(Bytes& b, std::initializer_list<int> list) {
    for (int v : list) {
        b.push_back(static_cast<std::uint8_t>(v));
    }
}
// Appends v with its most significant byte first: 100000 (186A0h) becomes 00 01 86 A0. Going
// through uint32_t keeps the shifts free of sign extension.
void be32(Bytes& b, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    put(b, {static_cast<int>(u >> 24), static_cast<int>((u >> 16) & 0xFF),
            static_cast<int>((u >> 8) & 0xFF), static_cast<int>(u & 0xFF)});
}
// Appends n pseudo-random filler bytes in 1..200. The caller's seed is advanced in place, so the
// sequence runs on from element to element; from seed 1 the first byte is 1 + 16838 % 200 = 39.
void data(Bytes& b, int n, std::uint32_t& seed) {
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b.push_back(static_cast<std::uint8_t>(1 + (seed >> 16) % 200));  // never 0, never a marker
    }
}

// text85 and text45 index this with k % 8, so a change in the number of entries must be made there
// too.
const char* kTexts[] = {"R12", "C105", "U3 DIP14", "GND", "VCC +5V", "X1 CONN", "D7", "R100K"};

// Nine consecutive k append each kind once. Every branch adds a multiple of 8 bytes, as text85
// does, so elements keep an 8-byte grid after the 56-byte header.
void element85(Bytes& b, int k, std::uint32_t& seed) {
    switch (k % 9) {
        case 0:
            // k is a multiple of 9 here, so 1 + k % 15 takes only 1, 10, 4, 13 and 7 in turn.
            put(b, {0x80, 0x00, 0x04, 0x19, 0, 1 + k % 15, 0, 0});
            break;
        case 1:
            put(b, {0x80, 0x00, 0x04, 0x18});
            data(b, 20, seed);
            break;
        case 2:
            put(b, {0x80, 0x00, 0x04, 0x17});
            data(b, 20, seed);
            break;
        case 3:
            put(b, {0x80, 0x00, 0x04, 0x16});
            data(b, 20, seed);
            break;
        case 4:
            put(b, {0x80, 0x00, 0x04, 0x15});
            data(b, 28, seed);
            break;
        case 5:
            put(b, {0x80, 0x00, 0x03, 0xEA});
            data(b, 28, seed);
            break;
        case 6:
            put(b, {0x80, 0x00, 0x04, 0x05});
            data(b, 12, seed);
            break;
        case 7:
            put(b, {0x80, 0x00, 0x04, 0x13});
            data(b, 20, seed);
            put(b, {0x80, 0x00, 0x03, 0xF0, 0, 0, 0, 0});
            break;
        default:
            // Two linked records, 24 bytes each. The second has 15 filler bytes and an explicit
            // zero, because data() cannot produce the closing 0.
            put(b, {0x80, 0x00, 0x04, 0xDD, 1, 2, 3, 3});
            data(b, 16, seed);
            put(b, {0x80, 0x00, 0x04, 0xDC, 1, 2, 3, 4});
            data(b, 15, seed);
            put(b, {0});
            break;
    }
}

// The version 4 counterpart of element85: eight kinds in rotation, each a multiple of 4 bytes
// long.
void element45(Bytes& b, int k, std::uint32_t& seed) {
    switch (k % 8) {
        case 0:
            put(b, {0xA9, 0x80, 0, 1 + k % 15});
            break;
        case 1:
            put(b, {0xA8, 0x80});
            data(b, 10, seed);
            break;
        case 2:
            put(b, {0xA7, 0x80});
            data(b, 10, seed);
            break;
        case 3:
            put(b, {0xA6, 0x80});
            data(b, 10, seed);
            break;
        case 4:
            put(b, {0xA5, 0x80});
            data(b, 14, seed);
            break;
        case 5:
            put(b, {0x7A, 0x80});
            data(b, 14, seed);
            break;
        case 6:
            put(b, {0x95, 0x80});
            data(b, 6, seed);
            break;
        default:
            put(b, {0xA3, 0x80});
            data(b, 10, seed);
            put(b, {0x80, 0x80, 0, 0});
            break;
    }
}

void text85(Bytes& b, int k) {
    const std::string s = kTexts[k % 8];
    put(b, {0x80, 0x00, 0x04, 0x12, 0, 0, 0, 0});
    be32(b, 100000 + 37 * k);
    be32(b, 200000 + 53 * k);
    // The low two bits of the fourth byte cycle through 0..3 on top of 10h; k = 5 gives 11h.
    put(b, {0, 0, 0x02, (k % 4) | 0x10, 0, 0, 0xEA, 0x60});  // 60000: 6 mm
    std::string str = s;
    // The zero goes in before the padding, so a string that already fills 8 bytes still ends in
    // one: "U3 DIP14" grows to 9 bytes and is padded to 16.
    str.push_back('\0');
    while (str.size() % 8 != 0) {
        str.push_back('\0');
    }
    // Each group of four characters is written backwards: "R12" with its zero comes out as 0, '2',
    // '1', 'R'. The padding above guarantees that every group is complete.
    for (std::size_t g = 0; g < str.size(); g += 4) {
        for (int i = 3; i >= 0; --i) {
            b.push_back(static_cast<std::uint8_t>(str[g + static_cast<std::size_t>(i)]));
        }
    }
}

void text45(Bytes& b, int k) {
    const std::string s = kTexts[k % 8];
    // Two-byte numbers go low byte first here, unlike be32: k = 30 gives 1030, bytes 06 04. The
    // 600 is split in base 128 instead, as 88 and 4 (4 * 128 + 88).
    put(b, {0xA2, 0x80, 0, 0, (1000 + k) & 0xFF, ((1000 + k) >> 8) & 0xFF, 0x10, 0x27, k % 4,
            600 % 128, 600 / 128, 0x22});
    std::string str = s;
    str.push_back('\0');
    while (str.size() % 4 != 0) {
        str.push_back('\0');
    }
    // The characters keep their order here; only text85 reverses them in fours.
    b.insert(b.end(), str.begin(), str.end());
}

// Capitals, digits and a few signs as 2 or 3 strokes on an 8 x 12 grid.
bool writeFont(const char* path) {
    pcad::font::StrokeFont f;
    f.cellWidth = 8;
    f.cellHeight = 12;
    for (int c = 32; c < 128; ++c) {
        pcad::font::Glyph& g = f.glyphs[static_cast<std::size_t>(c)];
        g.leftBorder = 0;
        g.rightBorder = 7;
        // A space keeps its borders, and so its width, but has no strokes.
        if (c == ' ') {
            continue;
        }
        // Varies the shape with the code while staying inside the cell: for 'A' v is 455, so the
        // peak is at x = 5 and the second stroke ends at y = 4.
        const int v = c * 7;
        pcad::font::Stroke* s = pcad::font::appendStroke(g);
        for (auto p :
             {pcad::font::StrokePoint{0, 2}, {static_cast<std::uint8_t>(v % 6), 10}, {6, 2}}) {
            pcad::font::appendPoint(*s, p);
        }
        s = pcad::font::appendStroke(g);
        pcad::font::appendPoint(*s, {1, 6});
        pcad::font::appendPoint(*s, {5, static_cast<std::uint8_t>(4 + v % 5)});
    }
    pcad::font::FontSettings settings;
    auto& ex = settings.exportOf(pcad::font::FontKind::GlypherFnt);
    ex.width = 8;
    ex.height = 12;
    ex.widthSet = ex.heightSet = true;
    return pcad::font::writeGlypherFnt(f, path, settings, true).ok();
}

extern "C" char** environ;

// argv starts at the program name and must end in a null pointer. Returns 1 only when the command
// cannot be started or waited for; a command that itself fails still gives 0, with its exit code
// in the printed line.
int measure(char** argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) != 0) {
        return 1;
    }
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, because it also hands back the resource usage of this child.
    if (wait4(pid, &status, 0, &usage) != pid) {
        return 1;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // User plus system time; whole seconds and microseconds are summed apart, so 1.7 s and 0.6 s
    // give 1 + 1.3 = 2.3.
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A command ended by a signal is reported as 128, without the signal number.
    std::printf("%.6f %.6f %ld %d\n", wall, cpu, usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--measure") {
        return measure(argv + 2);
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s FILE VERSION MEGABYTES TEXTS [FONT]\n", argv[0]);
        return 2;
    }
    // Any value but 4 selects the other layout throughout.
    const int version = std::atoi(argv[2]);
    const std::size_t target = static_cast<std::size_t>(std::atof(argv[3]) * 1024 * 1024);
    const long texts = std::atol(argv[4]);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        return 1;
    }
    Bytes b;
    if (version == 4) {
        put(b, {0x4E, 0x80, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0});
        put(b, {1, 2, 3, 4, 5, 6, 3, 7, 1, 2, 3, 4, 5, 6, 4, 7});
    } else {
        Bytes h(40, 0);
        h[0] = 0x80;
        h[7] = 6;
        h[27] = 9;
        h[35] = 1;
        b = h;
        put(b, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 3});
    }
    std::uint32_t seed = 1;
    std::size_t written = 0;
    // Bytes between texts, 0 when there are none, which also avoids dividing by zero. For 10 MB
    // and 1000 texts it is 10485, with the first text due at 5242.
    const std::size_t textEvery = texts > 0 ? target / static_cast<std::size_t>(texts) : 0;
    std::size_t nextText = textEvery / 2;
    long textsDone = 0;
    // Runs until both the size and the text count are reached. At most one text goes in per pass,
    // so with many texts and a small target the file grows past MEGABYTES.
    for (int k = 0; written + b.size() < target || textsDone < texts; ++k) {
        if (texts > 0 && textsDone < texts && written + b.size() >= nextText) {
            version == 4 ? text45(b, static_cast<int>(textsDone))
                         : text85(b, static_cast<int>(textsDone));
            ++textsDone;
            nextText += textEvery;
        }
        version == 4 ? element45(b, k, seed) : element85(b, k, seed);
        // Flushes in pieces of about 1 MB to bound memory; written + b.size() remains the position
        // in the file that the text spacing relies on.
        if (b.size() > (1u << 20)) {
            written += std::fwrite(b.data(), 1, b.size(), out);
            b.clear();
        }
    }
    written += std::fwrite(b.data(), 1, b.size(), out);
    std::fclose(out);
    // The plot file is already complete at this point, even if the font then fails.
    if (argc > 5 && !writeFont(argv[5])) {
        return 1;
    }
    return 0;
}
