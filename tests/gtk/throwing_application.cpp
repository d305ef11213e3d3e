// The application object of the start-up failure test build: its backend
// throws an object that is not an Exception when the main form's description
// is asked for.
#include "ui/core/forms.h"
#include "ui/gtk/gtk_backend.h"

namespace {

class ThrowingBackend : public ui::gtk::GtkBackend {
public:
    std::optional<std::string> LoadFormResource(const std::string&) override { throw 42; }
};

ThrowingBackend backend;
TApplication application(backend);

}  // namespace
