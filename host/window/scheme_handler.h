// The resource scheme: every request of the web view to the resource origin is answered from
// the ResourceTable on a worker thread.
#pragma once

#include <webkit2/webkit2.h>

#include "serving/resource_table.h"

namespace mirvo {

// Registers the resource scheme on `context`, marked secure, answering from `table` (which
// must outlive the context).
void register_resource_scheme(WebKitWebContext* context, const ResourceTable& table);

}  // namespace mirvo
