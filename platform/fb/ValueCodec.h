#pragma once
// Private to the layer: what the statement code shares with the value conversions.

#include "platform/fb/Query.h"

namespace zfb::detail {

// The layer's type of a column or parameter the server describes (SQL_... without the
// null bit, its sub-type and scale).
FieldType typeOf(unsigned type, int subType, int scale);

}  // namespace zfb::detail
