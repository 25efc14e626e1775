// The grid of a spreadsheet: its sheets, each a name, rows of cell texts and the pictures
// placed on it. The sheet reader makes it from a file and writes it as JSON; the host checks
// that JSON before the page sees it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace mirvo {

// A picture placed on a sheet: the cells it covers (rows and columns counted from 0, as the
// grid's; a picture that ends at the very edge of a cell does not cover that cell), and its
// bytes, a JPEG or a PNG file.
struct Picture {
  size_t row = 0;
  size_t col = 0;
  size_t last_row = 0;  // never above `row`
  size_t last_col = 0;  // never left of `col`
  std::string type;     // "jpeg" or "png", as the bytes begin
  std::string bytes;

  bool operator==(const Picture&) const = default;
};

// The largest row or column number a picture's anchor may give (BIFF counts them in 16 bits).
inline constexpr size_t kMaxPictureCell = 0xFFFF;

struct Sheet {
  std::string name;
  // Each row holds the texts of its cells from the first column up to its last non-empty
  // one; an empty row is an empty array. The last row is never empty.
  std::vector<std::vector<std::string>> rows;
  // In the order the file draws them.
  std::vector<Picture> pictures;

  bool operator==(const Sheet&) const = default;
};

// How much a grid may hold, so that the window never gets a huge one. A class list of a
// whole school is a few thousand rows of about a dozen cells; a grade's photo list is a few
// hundred photos of some ten kilobytes each. A reader refuses a file whose cells pass these
// limits, and leaves out the pictures beyond theirs.
struct GridLimits {
  size_t max_sheets = 100;
  size_t max_rows = 10000;     // in each sheet, counted up to its last non-empty row
  size_t max_columns = 200;    // in each row, up to its last non-empty cell
  size_t max_cells = 1000000;  // in the whole grid, the empty ones before a row's end included
  size_t max_text_bytes = size_t{4} * 1024 * 1024;  // of cell texts and sheet names together
  size_t max_pictures = 2000;                       // in the whole grid
  size_t max_picture_bytes = size_t{300} * 1024;    // of each picture
  size_t max_picture_total_bytes = size_t{32} * 1024 * 1024;  // of all pictures together
};
inline constexpr GridLimits kGridLimits{};

// The most the reader may write: the largest grid within kGridLimits as JSON, its pictures
// in base64, with room.
inline constexpr size_t kMaxGridJsonBytes = size_t{64} * 1024 * 1024;

// A number as a sheet shows it in a cell of the general format: an integer-valued number
// without a fraction ("107", "12345678901"), any other in its shortest exact form ("2.5").
std::string number_text(double value);

// {"sheets": [{"name", "rows", "pictures"}]}, where "pictures" is there only for a sheet that
// has any: [{"row", "col", "lastRow", "lastCol", "type", "data"}], "data" the bytes in
// base64.
nlohmann::json grid_json(const std::vector<Sheet>& sheets);

// The grid in `text` (the reader's output), when it is JSON of exactly that shape, its texts
// valid UTF-8, every picture's data base64 of a file that begins as its type says, and within
// `limits`; otherwise the failure saying what is wrong.
[[nodiscard]] Result<nlohmann::json> checked_grid(std::string_view text,
                                                  const GridLimits& limits = kGridLimits);

}  // namespace mirvo
