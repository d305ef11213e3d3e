// Entry function of Varnholt.exe, and the two choices that make it the
// Windows program: the class library's Win32 backend and the IP Helper
// adapter source.
#include "entry.h"
#include "ui/core/forms.h"
#include "ui/win32/win32_backend.h"
// After the class library: it brings <windows.h>, whose macros clash with
// the library's names.
#include "sources/windows/system_dlls.h"
#include "sources/windows/windows_source.h"

namespace {

// The application object exists before WinMain runs and is destroyed, with
// its forms and their windows, when the program exits. The show command is
// read from the start-up information when the main form is shown.
ui::win32::Win32Backend backend;
TApplication application(backend);

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*showCommand*/) {
    varnholt::RestrictDllSearchToSystem32();
    varnholt::WindowsAdapterSource source;
    return RunVarnholt(source);
}
