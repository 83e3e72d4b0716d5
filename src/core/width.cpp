#include "core/width.h"

namespace tovelin
{

int hardtab = 8;

} // namespace tovelin
