// The tty driver: the editor on a real terminal, through termios raw mode and
// terminfo. Output is collected and sent with one write per flush; input goes
// through the key decoding; the size follows the terminal's.
#pragma once

namespace tovelin
{

void useTtyTerminal();

} // namespace tovelin
