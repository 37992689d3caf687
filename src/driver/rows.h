// Row processing: turns the input's lines into the output's lines.
#pragma once

#include <optional>
#include <string_view>

#include "driver/line_reader.h"
#include "driver/line_writer.h"
#include "driver/streams.h"

namespace talvo::driver {

// The four settings, as the texts the user gave: header flag f, target column r, write mode w
// and check type c.
struct RowSettings {
  std::string_view header;
  std::string_view column;
  std::string_view write;
  std::string_view check;
};

// An argument that is integer text yet can mean nothing, with the text that refuses it: r below
// 1, w other than 0 or 1, c outside 0 to 10. Only the first is told, taking r, then w, then c.
// Arguments that are not integer text are not refused here: they mark the lines, or fail at
// the first data line.
struct Refusal {
  std::string_view text;      // text::kColumnBelowOne, kWriteNotZeroOrOne or kCheckTypeOutOfRange
  std::string_view argument;  // as the user gave it
};
std::optional<Refusal> RefuseSettings(const RowSettings& settings);

// Reads the first line for the field count, writes the header or opens the input again when
// there is none, then writes every data line with its check result in the write position.
// The settings must not be refused (RefuseSettings): a refused one throws std::invalid_argument.
// Throws Failure for what no guard handles: w not integer text, r not integer text when w is
// 0, and I/O failures.
void ProcessRows(const RowSettings& settings, ByteSource& source, LineReader& reader,
                 LineWriter& writer);

}  // namespace talvo::driver
