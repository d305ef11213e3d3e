// What a Linux program's entry function needs of the GTK backend, without
// GTK's own headers.
#pragma once

#include <string>

namespace ui::gtk {

// Initialises GTK and connects to the display. On failure returns false
// and leaves in `reason` why no display could be opened.
bool OpenDisplay(int& argc, char**& argv, std::string& reason);

// Whether OpenDisplay succeeded.
bool DisplayOpen();

// Dispatches every event that is waiting, without blocking.
void ProcessPendingEvents();

}  // namespace ui::gtk
