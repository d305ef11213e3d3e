// varnholt-failing: the Linux program reporting from fixture adapters whose
// first report fails as VARNHOLT_TEST_FAILURE says.
#include "entry.h"
#include "testing/failure_injecting_source.h"
#include "ui/core/forms.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_start.h"

namespace {

ui::gtk::GtkBackend backend;
TApplication application(backend);

}  // namespace

int main(int argc, char** argv) {
    if (!ui::gtk::OpenDisplayOrSayWhy(argc, argv, "varnholt-failing")) return 1;
    auto source = varnholt::FailureInjectingSource::FromEnvironment();
    return RunVarnholt(source);
}
