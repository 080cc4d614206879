// Stream filters: Flate (with PNG and TIFF predictors), LZW, ASCII85, ASCIIHex and RunLength.
// Output is capped; a filter that fails keeps what it decoded before the failure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/core/pdf/object.hpp"

namespace fennorbeck::core::pdf {

struct FilterStep {
  std::string name;
  const Dict* params = nullptr;  // DecodeParms with its references already resolved, or null
};

struct Decoded {
  std::string bytes;
  bool complete = true;  // false: a filter failed or the cap was reached; `bytes` is the prefix
  std::string error;
};

// Runs the filters in order. `cap` bounds the output of every step (and so the result).
Decoded apply_filters(std::string_view data, const std::vector<FilterStep>& filters,
                      std::size_t cap);

// Single filters, exposed for tests. Each appends to `out` and returns false on damage.
bool flate_decode(std::string_view in, std::string& out, std::size_t cap);
bool lzw_decode(std::string_view in, std::string& out, std::size_t cap, bool early_change);
bool ascii85_decode(std::string_view in, std::string& out, std::size_t cap);
bool ascii_hex_decode(std::string_view in, std::string& out, std::size_t cap);
bool run_length_decode(std::string_view in, std::string& out, std::size_t cap);
// Undoes a PNG (10..15) or TIFF (2) predictor in place; false when the parameters are unusable.
bool undo_predictor(std::string& data, int predictor, int colors, int bits, int columns);

}  // namespace fennorbeck::core::pdf
