// GridBuilder: collects a reader's cells into sheets within the grid's limits.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "lists/sheet_grid.h"

namespace mirvo {

// Thrown as soon as a file would make a grid larger than its limits, so that a huge sheet is
// given up on while it is read rather than after it has filled the memory.
class GridTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GridBuilder {
 public:
  explicit GridBuilder(const GridLimits& limits) : limits_(limits) {}

  // Starts the next sheet; returns its index.
  size_t add_sheet(std::string name);
  size_t sheet_count() const { return sheets_.size(); }
  const GridLimits& limits() const { return limits_; }
  // Names a sheet anew, its name counted against the limits as add_sheet counts it.
  void name_sheet(size_t sheet, std::string name);
  const std::string& sheet_name(size_t sheet) const { return sheets_.at(sheet).name; }

  // Sets one cell's text; an empty text clears it. Rows and columns count from 0.
  void set(size_t sheet, size_t row, size_t col, std::string text);
  // The text set so far at one cell ("" when there is none).
  std::string text(size_t sheet, size_t row, size_t col) const;
  // Adds a picture to a sheet unless it would pass the limits: one larger than a picture may
  // be is left out, and so is every picture once the grid holds as many as it may, or once
  // it would hold too many bytes. Returns whether the picture was added.
  bool add_picture(size_t sheet, Picture picture);
  // Whether a picture of `size` bytes would be added, so that one that would not is never
  // copied.
  bool fits_picture(size_t size) const;
  // A merged range shows only its first cell: the texts of the others are dropped.
  void merge(size_t sheet, size_t first_row, size_t first_col, size_t last_row, size_t last_col);

  // The sheets, with merges applied and empty trailing cells and rows trimmed.
  std::vector<Sheet> finish();

 private:
  struct Range {
    size_t sheet, first_row, first_col, last_row, last_col;
  };

  GridLimits limits_;
  std::vector<Sheet> sheets_;
  std::vector<Range> merges_;
  size_t cells_ = 0;
  size_t text_bytes_ = 0;
  size_t pictures_ = 0;
  size_t picture_bytes_ = 0;
};

}  // namespace mirvo
