// The .xlsx and .ods readers, on liborcus.
#pragma once

#include <string_view>

#include "grid_builder.h"

namespace mirvo {

// Read into `grid`; throw on a file that cannot be read (orcus's own exceptions included)
// and GridTooLarge past the limits.
void read_xlsx(std::string_view bytes, GridBuilder& grid);
void read_ods(std::string_view bytes, GridBuilder& grid);

}  // namespace mirvo
