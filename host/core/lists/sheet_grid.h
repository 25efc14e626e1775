// The grid of a spreadsheet: its sheets, each a name and rows of cell texts. The sheet reader
// makes it from a file and writes it as JSON; the host checks that JSON before the page sees
// it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace mirvo {

struct Sheet {
  std::string name;
  // Each row holds the texts of its cells from the first column up to its last non-empty
  // one; an empty row is an empty array. The last row is never empty.
  std::vector<std::vector<std::string>> rows;

  bool operator==(const Sheet&) const = default;
};

// How much a grid may hold, so that the window never gets a huge one. A class list of a
// whole school is a few thousand rows of about a dozen cells.
struct GridLimits {
  size_t max_sheets = 100;
  size_t max_rows = 10000;     // in each sheet, counted up to its last non-empty row
  size_t max_columns = 200;    // in each row, up to its last non-empty cell
  size_t max_cells = 1000000;  // in the whole grid, the empty ones before a row's end included
  size_t max_text_bytes = size_t{4} * 1024 * 1024;  // of cell texts and sheet names together
};
inline constexpr GridLimits kGridLimits{};

// The most the reader may write: the largest grid within kGridLimits as JSON, with room.
inline constexpr size_t kMaxGridJsonBytes = size_t{16} * 1024 * 1024;

// A number as a sheet shows it in a cell of the general format: an integer-valued number
// without a fraction ("107", "12345678901"), any other in its shortest exact form ("2.5").
std::string number_text(double value);

// {"sheets": [{"name", "rows"}]}.
nlohmann::json grid_json(const std::vector<Sheet>& sheets);

// The grid in `text` (the reader's output), when it is JSON of exactly that shape, its texts
// valid UTF-8, and within `limits`; otherwise the failure saying what is wrong.
[[nodiscard]] Result<nlohmann::json> checked_grid(std::string_view text,
                                                  const GridLimits& limits = kGridLimits);

}  // namespace mirvo
