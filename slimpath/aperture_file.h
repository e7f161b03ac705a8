// Reading an aperture file (.GAP) and its shape files (.CAP).
#pragma once

#include <cstdint>
#include <string>

#include "slimpath/apertures.h"
#include "slimpath/options.h"

namespace pcad::slimpath {

// Fills the table from the file; returns the error text ("" when good).
// File errors end the run ("Не могу прочитать"). Shape files are read from
// the current directory with the Gerber reader under `options`.
std::string readApertureFile(const std::string& path, ApertureTable& table,
                             const OptionSet& options, std::uint8_t* textBuffer,
                             std::size_t textBufferSize);

// Sizes as reals: size 2 for type 3, size 1 for every other defined type.
void computeApertureSizes(ApertureTable& table);

// Reads an integer of the aperture file (optional sign, digits); false when
// malformed or outside [lo, hi].
bool readApertureInteger(std::string_view text, long lo, long hi, long& out);

}  // namespace pcad::slimpath
