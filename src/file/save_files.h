// The save files written when the editor ends on a hang-up or a termination
// signal, without asking and without the normal file layer's prompts.
#pragma once

namespace tovelin
{

// Writes every changed buffer to its save file: "<file>.save" beside its
// file, or "$HOME/tovelin.save" for one without a file name, a number added
// when the name is taken. Returns the number of buffers that could not be saved.
int writeSaveFiles();

} // namespace tovelin
