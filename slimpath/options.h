// The options of a run and the program-wide settings around them.
//
// Reals are kept as long double holding the value as a 6-byte real would
// (every parsed real is rounded to a 6-byte real when it is stored).
#pragma once

#include <cstdint>
#include <string>

#include "common/units.h"

namespace pcad::slimpath {

enum ProcessingMode : std::uint8_t { ModeReport = 0, ModeStream = 1, ModeFull = 2 };

enum DcodeSort : std::uint8_t { SortNone = 0, SortAscending = 1, SortDescending = 2 };
enum Mirroring : std::uint8_t { MirrorNone = 0, MirrorHorizontal = 1, MirrorVertical = 2 };

// Text format of a Gerber file.
struct FormatSpec {
    bool g54 = false;             // selections written "G54D" n "*"
    std::uint8_t digitCount = 0;  // fixed characters per coordinate, 0 = not fixed
    bool bothCoordinates = true;  // every point writes X and Y
    bool cr = false;              // blocks end with CR
    bool lf = false;              // blocks end with LF
    friend bool operator==(const FormatSpec&, const FormatSpec&) = default;
};

struct OptionSet {
    bool absoluteMode = true;                        // -MA / -MI
    std::string configFile = "SLIMPATH.CFG";         // -C
    std::string apertureFile;                        // -A
    long double scaleX = 1.0L;                       // -S, -SX
    long double scaleY = 1.0L;                       // -S, -SY
    long double apertureScale = 1.0L;                // -SA; -1.0: from the units
    bool joinLines = true;                           // -L / -LN
    bool removeCovered = true;                       // -R / -RN
    bool optimisePath = true;                        // -P / -PN
    bool thoroughPath = false;                       // -P2 (with optimisePath)
    DcodeSort dcodeSort = SortAscending;             // -DA / -DD / -DN
    bool informationOnly = false;                    // -I
    bool noOptimisation = false;                     // -N
    long double captureCoefficient = 0.25L;          // -Q, 0..10 (stored as a 6-byte real)
    long double offsetX = 0.0L;                      // -OX, an integer in read units
    long double offsetY = 0.0L;                      // -OY
    bool autoOffset = false;                         // -O / -ON
    bool backupCopy = false;                         // -B / -BN
    bool removeBorders = false;                      // -E / -EN
    bool updateOnly = false;                         // -U
    Mirroring mirroring = MirrorNone;                // -MH / -MV / -MN
    std::uint8_t rotation = 0;                       // -R0..-R3, quarter turns
    LengthUnit readUnits = LengthUnit::RussianMil;   // -RI / -RR / -RM
    LengthUnit writeUnits = LengthUnit::RussianMil;  // -WI / -WR / -WM
    bool formatGiven = false;                        // -F
    FormatSpec format;                               // what -F gave
    std::string pictureFile;                         // -V, "" for no path picture
};

// The four timing parameters of the plotting-time estimate (configuration).
struct Timing {
    long double changeTime = 0.0L;   // seconds per aperture change
    long double flashTime = 0.0L;    // seconds per flash
    long double drawSpeed = 0.0L;    // read units per second
    long double travelSpeed = 0.0L;  // read units per second
    bool possible = false;           // all four are non-zero
};

// What the configuration file gives besides the options.
struct Settings {
    std::string gerberExtension = ".GBR";
    std::string backupExtension = ".OGB";
    std::string comment;
    Timing timing;
};

}  // namespace pcad::slimpath
