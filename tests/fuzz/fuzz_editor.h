// A headless editor for the fuzz targets: set up once per input and torn down
// after it, as the unit tests' fixture does, so that every input starts from a
// fresh editor.
#pragma once

namespace tovelin
{

void fuzzEditorStart();
void fuzzEditorEnd();

} // namespace tovelin
