#pragma once
// The loss of the X display: Xlib calls its handler of a lost connection (the server
// killed, or shut down as at logout) inside whatever X call found it, on the thread that
// made the call. The connection then takes no further call, and Xlib would end the process
// itself with nothing saved; so the handler here runs onLost, which saves what it can
// without the display, and then ends the process with status 1. Kept apart from the rest
// of the backend so that Xlib's names stay out of it.

namespace plat {

// Installs the handler for every X connection of the process; onLost replaces an earlier one.
void WatchX11DisplayLoss(void (*onLost)());

}  // namespace plat
