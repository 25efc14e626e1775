// Reading a web page's tables, as some systems save a class list under an .xls name, with
// libxml2's HTML parser (no network, no entities beyond HTML's own).
#pragma once

#include <string>
#include <string_view>

#include "grid_builder.h"

namespace mirvo {

// The encoding to read `bytes` in: the one a UTF-8 byte order mark or a <meta> tag's charset
// names (ISO-8859-9 and its other names read as windows-1254, which holds it whole), else
// UTF-8 when the bytes are valid UTF-8, else windows-1254, the encoding of Turkish pages that
// name none. A name that libxml2 cannot convert from counts as none.
std::string html_encoding(std::string_view bytes);

// Each <table> of the page as a sheet, in the order the tables begin, named by its <caption>;
// a table inside another's cell is a sheet of its own and not part of that cell. A cell
// (<td> or <th>) holds its text with every run of white space (no-break spaces and <br>
// included) made one space, and trimmed; a cell that spans columns or rows leaves the cells
// it covers empty. Throws GridTooLarge when the tables pass the grid's limits, and
// std::runtime_error when libxml2 makes no document of the bytes or it holds no table.
void read_html(std::string_view bytes, GridBuilder& grid);

}  // namespace mirvo
