// The tty driver: the editor on a real terminal, through termios raw mode and
// terminfo. Output is collected and sent with one write per flush; input goes
// through the key decoding; the size follows the terminal's.
#pragma once

namespace tovelin
{

void useTtyTerminal();

// Where the terminal's cursor was last sent, in the editor's coordinates.
void ttyCursorPosition(int& row, int& column);

} // namespace tovelin
