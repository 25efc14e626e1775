/*
 * Holds a grid in memory while a reader fills it, keeping running totals of cells, text bytes and
 * pictures. Passing a sheet, row, column, cell or text limit throws GridTooLarge, whereas a
 * picture that does not fit is refused with false. Merges are only noted as they arrive and
 * applied in finish, which comes last because it hands the sheets away.
 */
#include "grid_builder.h"

#include <algorithm>
#include <utility>

namespace mirvo {

size_t GridBuilder::add_sheet(std::string name) {
  if (sheets_.size() >= limits_.max_sheets) throw GridTooLarge("the file has too many sheets");
  text_bytes_ += name.size();
  sheets_.push_back({std::move(name), {}, {}});
  return sheets_.size() - 1;
}

void GridBuilder::name_sheet(size_t sheet, std::string name) {
  std::string& now = sheets_.at(sheet).name;
  text_bytes_ = text_bytes_ - now.size() + name.size();
  if (text_bytes_ > limits_.max_text_bytes) throw GridTooLarge("the file holds too much text");
  now = std::move(name);
}

void GridBuilder::set(size_t sheet, size_t row, size_t col, std::string text) {
  auto& rows = sheets_.at(sheet).rows;
  if (text.empty()) {
    // Clearing never grows the grid, and the cell stays counted.
    if (row < rows.size() && col < rows[row].size()) rows[row][col].clear();
    return;
  }
  if (row >= limits_.max_rows) throw GridTooLarge("a sheet has too many rows");
  if (col >= limits_.max_columns) throw GridTooLarge("a row has too many cells");
  if (row >= rows.size()) rows.resize(row + 1);
  std::vector<std::string>& cells = rows[row];
  // With 2 cells in the row, setting column 5 adds 5 + 1 - 2 = 4 to the count, checked before the
  // row grows.
  if (col >= cells.size()) {
    // Every cell up to the last one counts, the empty ones included: they are sent too.
    cells_ += col + 1 - cells.size();
    if (cells_ > limits_.max_cells) throw GridTooLarge("the file has too many cells");
    cells.resize(col + 1);
  }
  text_bytes_ += text.size();
  if (text_bytes_ > limits_.max_text_bytes) throw GridTooLarge("the file holds too much text");
  cells[col] = std::move(text);
}

bool GridBuilder::fits_picture(size_t size) const {
  // The subtraction cannot wrap: add_picture counts only sizes that passed this test, so
  // picture_bytes_ stays within the total.
  return size > 0 && size <= limits_.max_picture_bytes && pictures_ < limits_.max_pictures &&
         size <= limits_.max_picture_total_bytes - picture_bytes_;
}

bool GridBuilder::add_picture(size_t sheet, Picture picture) {
  auto& pictures = sheets_.at(sheet).pictures;
  const size_t size = picture.bytes.size();
  if (!fits_picture(size)) return false;
  ++pictures_;
  picture_bytes_ += size;
  pictures.push_back(std::move(picture));
  return true;
}

std::string GridBuilder::text(size_t sheet, size_t row, size_t col) const {
  const auto& rows = sheets_.at(sheet).rows;
  return row < rows.size() && col < rows[row].size() ? rows[row][col] : std::string();
}

void GridBuilder::merge(size_t sheet, size_t first_row, size_t first_col, size_t last_row,
                        size_t last_col) {
  // finish indexes sheets_ unchecked, so a range for an unknown sheet must be dropped here.
  if (sheet < sheets_.size() && first_row <= last_row && first_col <= last_col) {
    merges_.push_back({sheet, first_row, first_col, last_row, last_col});
  }
}

std::vector<Sheet> GridBuilder::finish() {
  for (const Range& m : merges_) {
    auto& rows = sheets_[m.sheet].rows;
    // Stopping at the stored rows and cells keeps a huge range cheap.
    for (size_t r = m.first_row; r <= m.last_row && r < rows.size(); ++r) {
      for (size_t c = m.first_col; c <= m.last_col && c < rows[r].size(); ++c) {
        if (r != m.first_row || c != m.first_col) rows[r][c].clear();
      }
    }
  }
  // Trimming follows the merges, since they can empty trailing cells: "A", "", "B" merged across
  // becomes just "A".
  for (Sheet& sheet : sheets_) {
    for (auto& row : sheet.rows) {
      while (!row.empty() && row.back().empty()) row.pop_back();
    }
    while (!sheet.rows.empty() && sheet.rows.back().empty()) sheet.rows.pop_back();
  }
  return std::exchange(sheets_, {});
}

}  // namespace mirvo
