// varnholt-throwing: the Linux program, except that its backend throws an
// object that is not an Exception when the main form's description is asked
// for.
#include "entry.h"
#include "sources/linux/source.h"
#include "ui/core/forms.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_start.h"

namespace {

class ThrowingBackend : public ui::gtk::GtkBackend {
public:
    std::optional<std::string> LoadFormResource(const std::string&) override { throw 42; }
};

ThrowingBackend backend;
TApplication application(backend);

}  // namespace

int main(int argc, char** argv) {
    if (!ui::gtk::OpenDisplayOrSayWhy(argc, argv, "varnholt-throwing")) return 1;
    varnholt::LinuxAdapterSource source;
    return RunVarnholt(source);
}
