// The pictures of an .xls workbook. libfreexl reads its cells only, and no library reads its
// drawings, so they are walked here: the compound file opened with libgsf, then the BIFF
// records of its "Workbook" stream and the drawing records inside them, with every length and
// offset checked against the bytes that hold it and no count taken on trust.
//
// The workbook's drawing group (MSODRAWINGGROUP with its CONTINUE records) holds the picture
// store, each entry a stored picture. Each sheet's drawing (its MSODRAWING records, between
// which OBJ and text records come) holds the shapes: a picture frame names its entry in the
// store (1-based) and the cells its anchor spans, from a cell and an offset in it to a cell
// and an offset in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "grid_builder.h"

namespace mirvo {

// The stream of the compound file `file` whose name is `name` in any case, as libgsf reads it;
// nothing when `file` is no readable compound file, holds no such stream at its top, or the
// stream would be larger than the file.
[[nodiscard]] std::optional<std::string> compound_file_stream(std::string_view file,
                                                              std::string_view name);

// Adds the JPEG and PNG pictures drawn on each sheet of `workbook` (a BIFF8 workbook stream)
// to the sheet of the same number in `grid`, as libfreexl numbers them (the workbook's order),
// in drawing order, each with the bytes of its stored picture; `grid` leaves out those beyond
// its limits. Sheets that `grid` does not have are not walked. Anything that cannot be read
// gives no picture: a shape without a readable anchor or store entry, an entry that is no
// JPEG or PNG file or whose length runs past its record, a drawing that breaks off (it ends
// with the shapes read before); an encrypted workbook gives none at all. Never throws on any
// bytes.
void add_xls_pictures(std::string_view workbook, GridBuilder& grid);

}  // namespace mirvo
