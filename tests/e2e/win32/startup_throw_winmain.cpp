// VarnholtStartupThrow.exe: the Windows program, except that loading the
// form description throws an object that is not an Exception.
#include "entry.h"
#include "ui/core/forms.h"
#include "ui/win32/win32_backend.h"
// After the class library: it brings <windows.h>, whose macros clash with
// the library's names.
#include "sources/windows/system_dlls.h"
#include "sources/windows/windows_source.h"

namespace {

class StartupThrowBackend : public ui::win32::Win32Backend {
public:
    std::optional<std::string> LoadFormResource(const std::string& /*name*/) override { throw 42; }
};

StartupThrowBackend backend;
TApplication application(backend);

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*showCommand*/) {
    varnholt::RestrictDllSearchToSystem32();
    varnholt::WindowsAdapterSource source;
    return RunVarnholt(source);
}
