// The class library's start-up: the application object with the Win32
// backend, constructed before WinMain runs and destroyed, with its forms and
// their windows, when the program exits. Linked as an object file so that
// every program that uses the library has it.
#include "ui/core/forms.h"
#include "ui/win32/win32_backend.h"

namespace {

ui::Win32Backend backend;
TApplication application(backend);

}  // namespace
