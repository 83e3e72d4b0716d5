#include "core/key_macro.h"

namespace tovelin
{

uint16_t keyMacroBuffer[KEY_MACRO_SIZE];
int keyMacroPosition = 0;
int keyMacroEnd = 0;
int keyMacroRepeat = 0;
int keyMacroMode = STOP;
int keyMacroTimes = 0;

} // namespace tovelin
