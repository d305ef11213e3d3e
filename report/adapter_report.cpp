#include "report/adapter_report.h"

#include <string>
#include <string_view>

#include "base/safe_text.h"
#include "report/value_text.h"

namespace varnholt {
namespace {

class ReportWriter {
public:
    explicit ReportWriter(LineList& lines) : lines_(lines) {}

    // The value as the report shows it: control characters and line
    // separators as visible escapes (the records keep the true value).
    void Text(std::string_view label, std::string_view value) {
        Line(label, [&](std::string& line) { AppendVisibleText(line, value); });
    }
    // A value the report writes itself (digits, hexadecimal, true or false)
    // has nothing to escape.
    void Plain(std::string_view label, std::string_view value) {
        Line(label, [&](std::string& line) { line.append(value); });
    }
    void Decimal(std::string_view label, std::uint32_t field) {
        Line(label, [&](std::string& line) { AppendDecimalText(line, field); });
    }
    void HardwareAddress(std::string_view label, const std::uint8_t (&address)[8]) {
        Line(label, [&](std::string& line) { AppendHardwareAddressText(line, address); });
    }
    void Empty() { pending_.push_back('\n'); }

    // One line for each entry of an address chain, in link order.
    void AddressChain(std::string_view label, const IP_ADDR_STRING& first) {
        for (const IP_ADDR_STRING* entry = &first; entry != nullptr; entry = entry->Next) {
            Text(label, FieldText(entry->IpAddress.String));
        }
    }

    // Hands the lines written since the last call to the list at once.
    void Flush() {
        lines_.AppendLines(pending_);
        pending_.clear();
    }

private:
    // The label, then what `value` writes, as one line. The lines gather in
    // one buffer until Flush: a line costs the list no call of its own.
    // Escaped values hold no line break, so each line stays one.
    template <typename Value>
    void Line(std::string_view label, Value value) {
        pending_.append(label);
        value(pending_);
        pending_.push_back('\n');
    }

    LineList& lines_;
    std::string pending_;
};

// Lines 1 to 10 of a block, then the per-adapter lines when that query
// succeeded, then the WINS lines and the empty line that closes the block.
class TextBlocks : public AdapterVisitor {
public:
    explicit TextBlocks(LineList& lines) : out_(lines) {}

    void BeginAdapter(const IP_ADAPTER_INFO& adapter) override {
        out_.Text("AdapterName=", FieldText(adapter.AdapterName));
        out_.Text("Description=", FieldText(adapter.Description));
        out_.HardwareAddress("Address=", adapter.Address);
        out_.Decimal("Index=", adapter.Index);
        out_.Decimal("Type=", adapter.Type);
        out_.Decimal("DhcpEnabled=", adapter.DhcpEnabled);
        out_.AddressChain("IpAddressList=", adapter.IpAddressList);
        out_.Text("IpMask=", FieldText(adapter.IpAddressList.IpMask.String));
        out_.AddressChain("GatewayList=", adapter.GatewayList);
        out_.Text("DhcpServer=", FieldText(adapter.DhcpServer.IpAddress.String));
        out_.Flush();
    }

    void PerAdapter(const IP_PER_ADAPTER_INFO& perAdapter) override {
        out_.Decimal("AutoconfigEnabled=", perAdapter.AutoconfigEnabled);
        out_.Decimal("AutoconfigActive=", perAdapter.AutoconfigActive);
        out_.AddressChain("DnsServerList=", perAdapter.DnsServerList);
        out_.Flush();
    }

    void EndAdapter(const IP_ADAPTER_INFO& adapter) override {
        out_.Plain("HaveWins=", adapter.HaveWins != 0 ? "true" : "false");
        out_.Text("PrimaryWinsServer=", FieldText(adapter.PrimaryWinsServer.IpAddress.String));
        out_.Text("SecondaryWinsServer=", FieldText(adapter.SecondaryWinsServer.IpAddress.String));
        out_.Empty();
        out_.Flush();
    }

private:
    ReportWriter out_;
};

}  // namespace

void WriteAdapterReport(AdapterInfoSource& source, LineList& lines) {
    lines.Clear();
    AdapterWalk walk(source);
    if (!walk.QueryAdapters()) return;

    LineListUpdate update(lines);
    TextBlocks blocks(lines);
    walk.VisitAdapters(blocks);
    update.End();
}

}  // namespace varnholt
