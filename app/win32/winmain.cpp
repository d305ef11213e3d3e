// Entry function of Varnholt.exe. The class library has already created the
// application object; the show command is read from the start-up information
// when the main form is shown.
#include <windows.h>

#include "app/entry.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*showCommand*/) {
    return RunVarnholt();
}
