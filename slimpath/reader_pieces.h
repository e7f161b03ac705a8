// Reading a large file in pieces on several threads, with the scanner, the
// rules and the sinks of the whole-file reading (see reader_pieces.cpp).
#pragma once

#include "slimpath/reader.h"

namespace pcad::slimpath {

// Reads a report, or streams a board in absolute coordinates, in pieces on
// several threads when that pays (a large regular file); false when it was
// not done, and the file is to be read in one piece.
template <ProcessingMode Mode>
bool readInPieces(ReaderJob& job);

extern template bool readInPieces<ModeReport>(ReaderJob&);
extern template bool readInPieces<ModeStream>(ReaderJob&);
extern template bool readInPieces<ModeFull>(ReaderJob&);

}  // namespace pcad::slimpath
