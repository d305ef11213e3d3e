#include "entry.h"

#include "Unit1.h"

int RunVarnholt(varnholt::AdapterInfoSource& source) {
    UseAdapterSource(source);
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& failure) {
        Application->ShowException(failure);
    } catch (...) {
        // Whatever was thrown is not examined: the user sees an empty box.
        try {
            throw Exception("");
        } catch (const Exception& failure) {
            Application->ShowException(failure);
        }
    }
    return 0;
}
