// varnholt: the Linux program's entry function.
#include <cstdio>
#include <string>

#include "app/entry.h"
#include "ui/gtk/gtk_start.h"

int main(int argc, char** argv) {
    std::string reason;
    if (!ui::gtk::OpenDisplay(argc, argv, reason)) {
        std::fprintf(stderr, "varnholt: cannot open the display: %s\n", reason.c_str());
        return 1;
    }
    return RunVarnholt();
}
