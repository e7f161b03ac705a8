// Long file work in pieces of at most 64 KB, so that memory stays small for
// any file size and Ctrl-C (the break flag of platform/signals.h) is seen
// before every piece: a blocked read of a pipe returns at the signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/files.h"

namespace pcad::platform {

inline constexpr std::size_t kPieceSize = 64 * 1024;

enum class PieceResult { Done, ReadFailed, WriteFailed, Interrupted };

// Reads `from` from its position to its end, appending to `out`.
PieceResult readInPieces(File& from, std::string& out);

// Copies the whole of `from` into `to` (an empty file), keeping holes: of a
// regular file only the regions that hold data are copied (copy_file_range
// where the system does it, else read and write), and `to` ends with the
// size of `from`. Anything else (a pipe) is read to its end.
PieceResult copyInPieces(File& from, File& to);

// Writes `bytes` at `offset` (past the end of the file the gap stays a hole).
PieceResult writeInPieces(File& to, std::uint64_t offset, std::span<const std::uint8_t> bytes);

}  // namespace pcad::platform
