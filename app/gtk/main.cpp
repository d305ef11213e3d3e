// varnholt: the Linux program's entry function, and the two choices that
// make it the Linux program: the class library's GTK backend and the Linux
// adapter source.
#include "entry.h"
#include "sources/linux/source.h"
#include "ui/core/forms.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_start.h"

namespace {

// The application object exists before main runs and is destroyed, with its
// forms and their windows, when the program exits.
ui::gtk::GtkBackend backend;
TApplication application(backend);

}  // namespace

int main(int argc, char** argv) {
    if (!ui::gtk::OpenDisplayOrSayWhy(argc, argv, "varnholt")) return 1;
    varnholt::LinuxAdapterSource source;
    return RunVarnholt(source);
}
