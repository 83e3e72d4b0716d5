#include "core/width.h"

namespace tovelin
{

WidthState widthState;

} // namespace tovelin
