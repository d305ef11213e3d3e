// VarnholtFailing.exe: the Windows program reporting from fixture adapters
// whose first report fails as VARNHOLT_TEST_FAILURE says.
#include "entry.h"
#include "ui/core/forms.h"
#include "ui/win32/win32_backend.h"
// After the class library: it brings <windows.h>, whose macros clash with
// the library's names.
#include "sources/windows/system_dlls.h"
#include "testing/failure_injecting_source.h"

namespace {

ui::win32::Win32Backend backend;
TApplication application(backend);

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*showCommand*/) {
    varnholt::RestrictDllSearchToSystem32();
    auto source = varnholt::FailureInjectingSource::FromEnvironment();
    return RunVarnholt(source);
}
