#pragma once
// Terminal modes shared by the caller's line and the sysop's terminal.
#include <termios.h>

namespace mx {

// Raw mode: no echo, no line editing, no signals from keys, no IEXTEN, no
// software flow control, no CR/LF mapping on input or output, 8 data bits
// without parity; a read returns as soon as one byte is there.
void MakeRawMode(termios& t);

// tcsetattr without being stopped by SIGTTOU when the process is not in the
// terminal's foreground group (a door started in the background). Safe in a
// signal handler.
bool SetTtyMode(int fd, const termios& t);

// The window height of the terminal on `fd` (TIOCGWINSZ); 0 when `fd` is
// no terminal or its size is not set.
int TerminalWindowRows(int fd);

}  // namespace mx
