// What a Linux program's entry function needs of the GTK backend, without
// GTK's own headers.
#pragma once

#include <string>

namespace ui::gtk {

// Initialises GTK and connects to the display. On failure says why on
// standard error, as "<program>: cannot open the display: <reason>".
bool OpenDisplayOrSayWhy(int& argc, char**& argv, const char* program);

// Dispatches every event that is waiting, without blocking.
void ProcessPendingEvents();

}  // namespace ui::gtk
