// Start-up of VarnholtStartupThrow.exe: the Win32 backend, except that
// loading the form description throws an object that is not an Exception.
#include "ui/core/forms.h"
#include "ui/win32/win32_backend.h"

namespace {

class StartupThrowBackend : public ui::Win32Backend {
public:
    std::optional<std::string> LoadFormResource(const std::string& /*name*/) override { throw 42; }
};

StartupThrowBackend backend;
TApplication application(backend);

}  // namespace
