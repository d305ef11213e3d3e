// The class library's start on Linux: the application object, created with
// the GTK backend before the program's entry function runs. Linked as an
// object file so that it is part of every program that uses the backend.
#include "ui/core/forms.h"
#include "ui/gtk/gtk_backend.h"

namespace {

ui::gtk::GtkBackend backend;
TApplication application(backend);

}  // namespace
