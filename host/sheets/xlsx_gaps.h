// What liborcus 0.17 leaves out of an .xlsx file, read with its own zip and XML parsers:
// cells stored as inline strings (t="inlineStr", which several programs write), and the
// parts that a relationship names by an absolute part path ("/xl/worksheets/sheet1.xml"),
// which orcus does not find: the workbook itself, a sheet, the shared strings.
#pragma once

#include <cstddef>
#include <string_view>

#include "grid_builder.h"

namespace mirvo {

struct CellAddress {
  size_t row = 0;
  size_t col = 0;
};

// "C7" or "$C$7" as a row and column counted from 0; throws on anything else.
CellAddress parse_a1_address(std::string_view address);

// Parses every XML part of a zip package (names ending in .xml or .rels) on a copy of its
// own, which ends in a terminating zero, and throws on the first that is not well-formed.
// liborcus 0.17's parser can step past the end of a malformed part's buffer; checked first,
// such a package never reaches it.
void check_xml_parts(std::string_view bytes);

// Reads the workbook's sheets in order and sets every cell that `grid` has no text for
// yet, adding any sheet that orcus did not give; merged ranges are added too. Throws as
// orcus does on a file that cannot be read.
void fill_xlsx_gaps(std::string_view bytes, GridBuilder& grid);

}  // namespace mirvo
