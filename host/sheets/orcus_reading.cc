/*
 * Turns the callbacks that liborcus makes while it parses into cell texts in a GridBuilder. The
 * reader gets a GridFactory, which hands out one SheetCells for each sheet and one string table
 * that they all share. Each cell callback makes a text and passes it through put(), so a limit
 * that the grid enforces throws out of the middle of the parse. Cells that name a shared string
 * not yet known wait in their sheet until finalize().
 */
#include "orcus_reading.h"

#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xlsx_gaps.h"

namespace mirvo {
namespace {

namespace ss = orcus::spreadsheet;
namespace iface = orcus::spreadsheet::iface;

// orcus counts rows and columns with signed numbers; a bare cast would turn -1 into the largest
// size_t, which would then be reported as a sheet with too many rows.
size_t index_of(int32_t n) {
  if (n < 0) throw std::runtime_error("a cell lies before the first row or column");
  return static_cast<size_t>(n);
}

// The shared strings: plain texts, and rich texts whose runs are joined.
class Strings : public iface::import_shared_strings {
 public:
  // The id is the position in texts_, so a repeated text still takes an id of its own; skipping it
  // would shift the ids of all later strings.
  size_t append(std::string_view s) override {
    texts_.emplace_back(s);
    return texts_.size() - 1;
  }
  size_t add(std::string_view s) override {
    // Only texts that came through add() are reused. After append("a") gives 0, add("a") gives 1,
    // and a second add("a") gives 1 again.
    auto [at, added] = known_.try_emplace(std::string(s), texts_.size());
    if (added) texts_.emplace_back(s);
    return at->second;
  }
  void set_segment_font(size_t) override {}
  void set_segment_bold(bool) override {}
  void set_segment_italic(bool) override {}
  void set_segment_font_name(std::string_view) override {}
  void set_segment_font_size(double) override {}
  void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                              ss::color_elem_t) override {}
  void append_segment(std::string_view s) override { segments_ += s; }
  // The exchange empties segments_, so the next rich text starts from nothing.
  size_t commit_segments() override { return append(std::exchange(segments_, {})); }

  // The pointer lasts only until texts_ grows; callers copy the text at once. An unknown id gives
  // nullptr.
  const std::string* find(size_t id) const { return id < texts_.size() ? &texts_[id] : nullptr; }

 private:
  std::vector<std::string> texts_;
  std::map<std::string, size_t, std::less<>> known_;
  std::string segments_;
};

// Cell addresses in the A1 style ("C7", "$C$7", "A1:K3"), the only form a worksheet uses for
// its cells and merged ranges.
class A1Addresses : public iface::import_reference_resolver {
 public:
  ss::src_address_t resolve_address(std::string_view address) override {
    const CellAddress at = parse_a1_address(address);
    return {0, static_cast<ss::row_t>(at.row), static_cast<ss::col_t>(at.col)};
  }
  ss::src_range_t resolve_range(std::string_view range) override {
    const size_t colon = range.find(':');
    if (colon == std::string_view::npos) {
      // A lone cell is a range whose two ends are the same.
      const ss::src_address_t one = resolve_address(range);
      return {one, one};
    }
    return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
  }
};

class SheetCells;

// A formula cell gives its last computed result; the formula itself is not evaluated.
class FormulaResult : public iface::import_formula {
 public:
  explicit FormulaResult(SheetCells& sheet) : sheet_(sheet) {}
  void set_position(ss::row_t row, ss::col_t col) override {
    row_ = row;
    col_ = col;
    // Drops what an earlier formula left, so a formula without a stored result commits an empty
    // text.
    text_.clear();
  }
  void set_formula(ss::formula_grammar_t, std::string_view) override {}
  void set_shared_formula_index(size_t) override {}
  void set_result_string(std::string_view value) override { text_ = value; }
  void set_result_value(double value) override { text_ = number_text(value); }
  void set_result_bool(bool value) override { text_ = value ? "DOĞRU" : "YANLIŞ"; }
  void set_result_empty() override { text_.clear(); }
  void commit() override;

 private:
  SheetCells& sheet_;
  ss::row_t row_ = 0;
  ss::col_t col_ = 0;
  std::string text_;
};

// One sheet as orcus fills it, serving as its own properties object as well. formula_ keeps a
// reference to the SheetCells it was built in, so the object must stay where it was made; a copy
// would send formula results to the old one.
class SheetCells : public iface::import_sheet, public iface::import_sheet_properties {
 public:
  SheetCells(GridBuilder& grid, size_t index, const Strings& strings)
      : grid_(grid), index_(index), strings_(strings), formula_(*this) {}

  iface::import_sheet_properties* get_sheet_properties() override { return this; }
  iface::import_formula* get_formula() override { return &formula_; }

  void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override {
    put(row, col, std::string(s));
  }
  void set_string(ss::row_t row, ss::col_t col, ss::string_id_t sindex) override {
    const std::string* text = strings_.find(sindex);
    if (text != nullptr) {
      put(row, col, *text);
    } else {
      // The id may belong to a string that is still to be read, so the cell is kept for
      // resolve_pending().
      pending_.push_back({row, col, sindex});
    }
  }
  void set_value(ss::row_t row, ss::col_t col, double value) override {
    put(row, col, number_text(value));
  }
  void set_bool(ss::row_t row, ss::col_t col, bool value) override {
    put(row, col, value ? "DOĞRU" : "YANLIŞ");
  }
  // A date stays the serial number that the cell holds (days since 30 December 1899), as it
  // does in the other formats.
  void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour,
                     int minute, double second) override {
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(month),
                              std::chrono::day(day)};
    const auto days =
        static_cast<double>((sys_days(date) - sys_days(1899y / December / 30)).count());
    // Noon on 1 January 1900 is 2 days and 43200 of 86400 seconds, which gives 2.5.
    put(row, col, number_text(days + (hour * 3600 + minute * 60 + second) / 86400.0));
  }
  void set_format(ss::row_t, ss::col_t, size_t) override {}
  void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
  void fill_down_cells(ss::row_t src_row, ss::col_t src_col, ss::row_t range_size) override {
    const std::string text = grid_.text(index_, index_of(src_row), index_of(src_col));
    // The source row itself is not counted: from row 4, a range_size of 3 fills rows 5, 6 and 7.
    for (ss::row_t i = 1; i <= range_size; ++i) put(src_row + i, src_col, text);
  }
  ss::range_size_t get_sheet_size() const override {
    return {static_cast<ss::row_t>(kGridLimits.max_rows),
            static_cast<ss::col_t>(kGridLimits.max_columns)};
  }

  void set_column_width(ss::col_t, double, orcus::length_unit_t) override {}
  // Hidden columns and rows stay in the grid like the others, since the flag is dropped.
  void set_column_hidden(ss::col_t, bool) override {}
  void set_row_height(ss::row_t, double, orcus::length_unit_t) override {}
  void set_row_hidden(ss::row_t, bool) override {}
  void set_merge_cell_range(const ss::range_t& range) override {
    // Both corners belong to the range. The grid only notes it here, so cells inside it may still
    // arrive afterwards.
    grid_.merge(index_, index_of(range.first.row), index_of(range.first.column),
                index_of(range.last.row), index_of(range.last.column));
  }

  void put(ss::row_t row, ss::col_t col, std::string text) {
    grid_.set(index_, index_of(row), index_of(col), std::move(text));
  }

  // Strings that came before the shared strings were read.
  void resolve_pending() {
    for (const Pending& p : pending_) {
      // An id that is still unknown now is skipped, and its cell keeps what the grid holds.
      if (const std::string* text = strings_.find(p.id)) put(p.row, p.col, *text);
    }
    pending_.clear();
  }

 private:
  struct Pending {
    ss::row_t row;
    ss::col_t col;
    size_t id;
  };

  GridBuilder& grid_;
  size_t index_;
  const Strings& strings_;
  FormulaResult formula_;
  std::vector<Pending> pending_;
};

// Defined here because it needs the whole of SheetCells. An empty result clears the cell.
void FormulaResult::commit() { sheet_.put(row_, col_, std::exchange(text_, {})); }

// The factory orcus fills: cells go straight into the grid, so that the limits stop a huge
// file while it is read. Styles, views and the rest are not asked for.
class GridFactory : public iface::import_factory {
 public:
  explicit GridFactory(GridBuilder& grid) : grid_(grid) {}

  iface::import_shared_strings* get_shared_strings() override { return &strings_; }
  iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override {
    return &addresses_;
  }

  iface::import_sheet* append_sheet(ss::sheet_t, std::string_view name) override {
    // The grid's index and the position in sheets_ must stay equal, because get_sheet() uses one
    // for the other. The order of the calls decides it, not the sheet number that orcus passes.
    const size_t index = grid_.add_sheet(std::string(name));
    sheets_.push_back(std::make_unique<SheetCells>(grid_, index, strings_));
    return sheets_.back().get();
  }
  iface::import_sheet* get_sheet(std::string_view name) override {
    for (size_t i = 0; i < sheets_.size(); ++i) {
      if (grid_.sheet_name(i) == name) return sheets_[i].get();
    }
    return nullptr;
  }
  iface::import_sheet* get_sheet(ss::sheet_t index) override {
    // The sign is tested before the cast, so a negative index gives nullptr instead of wrapping.
    return index >= 0 && static_cast<size_t>(index) < sheets_.size() ? sheets_[index].get()
                                                                     : nullptr;
  }
  void finalize() override {
    // orcus calls this at the end of the import, when the string table is complete in whatever
    // order the parts were read.
    for (auto& sheet : sheets_) sheet->resolve_pending();
  }

 private:
  GridBuilder& grid_;
  Strings strings_;
  A1Addresses addresses_;
  // Held by pointer, so that the addresses given to orcus stay good when the vector grows.
  std::vector<std::unique_ptr<SheetCells>> sheets_;
};

}  // namespace

void read_xlsx(std::string_view bytes, GridBuilder& grid) {
  // Comes first, so that a file it throws on never reaches orcus.
  check_xml_parts(bytes);
  GridFactory factory(grid);
  orcus::orcus_xlsx reader(&factory);
  reader.read_stream(bytes);
  // Needs the grid as orcus left it, with the pending strings already resolved by finalize().
  fill_xlsx_gaps(bytes, grid);
}

void read_ods(std::string_view bytes, GridBuilder& grid) {
  check_xml_parts(bytes);
  GridFactory factory(grid);
  orcus::orcus_ods reader(&factory);
  reader.read_stream(bytes);
}

}  // namespace mirvo
