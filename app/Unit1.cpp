#include "app/Unit1.h"

#include "app/report_source.h"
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

// The report's view of the text box's lines.
class StringsLineList : public varnholt::LineList {
public:
    explicit StringsLineList(TStrings& strings) : strings_(strings) {}
    void Clear() override { strings_.Clear(); }
    void Append(std::string line) override { strings_.Add(line); }
    void BeginUpdate() override { strings_.BeginUpdate(); }
    void EndUpdate() override { strings_.EndUpdate(); }

private:
    TStrings& strings_;
};

}  // namespace

void TForm1::Button1Click(TObject* /*Sender*/) {
    StringsLineList lines(Memo1->Lines());
    varnholt::WriteAdapterReport(ReportSource(), lines);
}
