#include "app/entry.h"

#include "app/Unit1.h"

int RunVarnholt() {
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
