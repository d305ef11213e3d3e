/*
 * A button click writes the adapter report into the memo: the handler wraps the memo's lines as a
 * line list and passes them, with the chosen source, to the report writer. UseAdapterSource has to
 * run before the first click, or that click throws. Nothing is cached here, so each click queries
 * the source again.
 */
#include "Unit1.h"

#include "base/exception.h"
#include "report/adapter_report.h"
#include "report/line_list.h"

TForm1* Form1 = nullptr;

const TPublishedTable& TForm1::Published() {
    static const TPublishedTable table = TPublishedTable("TForm1")
                                             .Field("Button1", &TForm1::Button1)
                                             .Field("Memo1", &TForm1::Memo1)
                                             .Method("Button1Click", &TForm1::Button1Click);
    return table;
}

namespace {

// Not owned; null until UseAdapterSource stores the caller's object.
varnholt::AdapterInfoSource* adapterSource = nullptr;

// The report's view of the text box's lines.
class StringsLineList : public varnholt::LineList {
public:
    explicit StringsLineList(TStrings& strings) : strings_(strings) {}
    void Clear() override { strings_.Clear(); }
    void Append(std::string line) override { strings_.Add(line); }
    void BeginUpdate() override { strings_.BeginUpdate(); }
    void EndUpdate() override { strings_.EndUpdate(); }

private:
    // Borrowed from the memo, for one click only.
    TStrings& strings_;
};

}  // namespace

void UseAdapterSource(varnholt::AdapterInfoSource& source) { adapterSource = &source; }

void TForm1::Button1Click(TObject* /*Sender*/) {
    StringsLineList lines(Memo1->Lines());
    if (adapterSource == nullptr) throw Exception("No adapter source was chosen for the report");
    varnholt::WriteAdapterReport(*adapterSource, lines);
}
