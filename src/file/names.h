// Buffer names made from file names, and made unique among the buffers.
#pragma once

namespace tovelin
{

// Copies the base name (after the last "/") into name, at most 31 characters;
// returns where the base name starts in the file name.
int bufferNameFromFile(char* name, const char* fileName);
void makeUniqueBufferName(char* name);

} // namespace tovelin
