// The main form of Varnholt: a text box for the adapter report and the
// Start button that writes it.
#pragma once

#include "ui/core/forms.h"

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
