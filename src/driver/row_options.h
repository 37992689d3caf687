// How a run is carried out: the sizes it reads, writes and shares out in, and how many helper
// threads take part. None of it shows in the output. The engine's parts take their defaults from
// here, so that a caller setting them up needs none of the engine's headers.
#pragma once

#include <cstddef>

namespace talvo::driver {

// Bytes read at once, and written at once.
inline constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
// A run is cut into pieces of about this many bytes for the helper threads.
inline constexpr std::size_t kPieceBytes = 64 * 1024;
// Helper threads, one for each processor beyond the first, up to this many.
inline constexpr unsigned kMostHelpers = 7;
// One helper for each processor beyond the first, up to kMostHelpers.
unsigned DefaultHelpers();

// Tests set small sizes so that their small inputs cross blocks and pieces.
struct RowOptions {
  std::size_t block = kBlockBytes;
  std::size_t piece_bytes = kPieceBytes;
  unsigned helpers = DefaultHelpers();
};

}  // namespace talvo::driver
