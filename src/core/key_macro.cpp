#include "core/key_macro.h"

namespace tovelin
{

KeyMacroState keyMacroState;

} // namespace tovelin
