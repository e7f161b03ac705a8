// Generates a board in the strict Gerber dialect, deterministically: pads
// (flashes), traces (lines with bends), outlines (closed rectangles) and
// several D-codes, with its aperture file. Usage:
//   slimpath_genboard BOARD.GBR BOARD.GAP SIZE_IN_BYTES [SEED [EXTENT]]
// EXTENT (default 400000) is the side of the square the elements start in;
// pad pitch, trace steps and outline sizes scale with it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Lcg {
    std::uint64_t s;
    std::uint32_t next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(s >> 33);
    }
    int range(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s BOARD.GBR BOARD.GAP SIZE_IN_BYTES [SEED [EXTENT]]\n",
                     argv[0]);
        return 2;
    }
    const long long target = std::atoll(argv[3]);
    Lcg rng{argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1};
    FILE* gap = std::fopen(argv[2], "wb");
    FILE* gbr = std::fopen(argv[1], "wb");
    if (gap == nullptr || gbr == nullptr) {
        std::perror("genboard");
        return 1;
    }
    // D10..D19: round traces, D70, D71, D20..D23: pads.
    std::fprintf(gap, "16\r\n");
    for (int i = 0; i < 10; ++i) {
        std::fprintf(gap, "1 %d %d\r\n", 8 + 4 * i, 8 + 4 * i);
    }
    std::fprintf(gap, "2 60 60\r\n2 60 40\r\n1 50 50\r\n1 70 70\r\n3 62 62\r\n2 80 120\r\n");
    static const int kTraceCodes[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    static const int kPadCodes[] = {70, 71, 20, 21, 22, 23};
    const int extent = argc > 5 ? std::atoi(argv[5]) : 400000;
    if (extent < 1000) {
        std::fprintf(stderr, "genboard: the extent must be at least 1000\n");
        return 2;
    }
    // Lengths scale with the extent (400000 gives the sizes as written).
    auto scaled = [extent](int v) {
        return static_cast<int>(static_cast<long long>(v) * extent / 400000);
    };
    long long written = 0;
    auto put = [&](const char* fmt, auto... args) { written += std::fprintf(gbr, fmt, args...); };
    while (written < target) {
        const int what = rng.range(0, 9);
        if (what < 4) {  // a row of pads
            put("G54D%d*\r\n", kPadCodes[rng.range(0, 5)]);
            int x = rng.range(0, extent), y = rng.range(0, extent);
            const int n = rng.range(4, 40);
            const bool vertical = rng.range(0, 1) == 1;
            put("X%dY%dD03*\r\n", x, y);
            for (int i = 1; i < n; ++i) {
                if (vertical) {
                    y += scaled(100) > 0 ? scaled(100) : 1;
                    put("Y%dD03*\r\n", y);
                } else {
                    x += scaled(100) > 0 ? scaled(100) : 1;
                    put("X%dD03*\r\n", x);
                }
            }
        } else if (what < 9) {  // a trace with bends
            put("G54D%d*\r\n", kTraceCodes[rng.range(0, 9)]);
            int x = rng.range(0, extent), y = rng.range(0, extent);
            put("X%dY%dD02*\r\n", x, y);
            const int n = rng.range(2, 30);
            for (int i = 0; i < n; ++i) {
                switch (rng.range(0, 3)) {
                    case 0:
                        x += scaled(rng.range(-3000, 3000));
                        put("X%dD01*\r\n", x);
                        break;
                    case 1:
                        y += scaled(rng.range(-3000, 3000));
                        put("Y%dD01*\r\n", y);
                        break;
                    default: {
                        const int d = scaled(rng.range(-2000, 2000));
                        x += d;
                        y += d;
                        put("X%dY%dD01*\r\n", x, y);
                    }
                }
            }
        } else {  // an outline
            put("G54D10*\r\n");
            const int x = rng.range(0, extent), y = rng.range(0, extent);
            const int w = scaled(rng.range(1000, 30000)), h = scaled(rng.range(1000, 30000));
            put("X%dY%dD02*\r\n", x, y);
            put("X%dD01*\r\n", x + w);
            put("Y%dD01*\r\n", y + h);
            put("X%dD01*\r\n", x);
            put("Y%dD01*\r\n", y);
        }
    }
    put("M02*\r\n");
    std::fclose(gbr);
    std::fclose(gap);
    return 0;
}
