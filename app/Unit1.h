// The main form of Varnholt: a text box for the adapter report and the
// Start button that writes it.
#pragma once

#include "ui/core/forms.h"

// Declared only: the records' header brings in <windows.h> on Windows, whose
// macros clash with the class library's names.
namespace varnholt {
class AdapterInfoSource;
}

class TForm1 : public TForm {
public:  // published: bound to the stored description by name
    TButton* Button1 = nullptr;
    TMemo* Memo1 = nullptr;
    void Button1Click(TObject* Sender);

public:
    explicit TForm1(TComponent* Owner) : TForm(Owner) {}
    static const TPublishedTable& Published();
};

extern TForm1* Form1;

// The adapter source that Start reports from, chosen by the program's entry
// function before the form is created; it must outlive the message loop.
void UseAdapterSource(varnholt::AdapterInfoSource& source);
