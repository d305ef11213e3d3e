#include "report/adapter_report.h"

#include <string>
#include <string_view>

#include "base/safe_text.h"
#include "report/adapter_fields.h"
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
    // The label, then what `value` writes, as one line. The lines
    // gather in one buffer until Flush: a line costs the list no call of its
    // own. Escaped values hold no line break, so each line stays one.
    template <typename Value>
    void Line(std::string_view label, Value value) {
        pending_.append(label);
        value(pending_);
        pending_.push_back('\n');
    }

    LineList& lines_;
    std::string pending_;
};

// The lines of one field.
template <FieldKind kind>
void WriteField(ReportWriter& out, std::string_view label, const FieldValue& value) {
    switch (kind) {
        case FieldKind::kName:
        case FieldKind::kSingleAddress: out.Text(label, value.text); break;
        case FieldKind::kHardwareAddress: out.HardwareAddress(label, *value.hardwareAddress); break;
        case FieldKind::kNumber:
        case FieldKind::kFlag: out.Decimal(label, value.number); break;
        case FieldKind::kTrueFalse: out.Plain(label, value.number != 0 ? "true" : "false"); break;
        case FieldKind::kAddresses:
        case FieldKind::kAddressList: out.AddressChain(label, *value.chain); break;
        case FieldKind::kFirstMask: out.Text(label, FieldText(value.chain->IpMask.String)); break;
        // The JSON report's alone: never in a text block.
        case FieldKind::kIpv6Addresses:
        case FieldKind::kIpv6Gateways:
        case FieldKind::kIpv6DnsServers:
        case FieldKind::kCount:
        case FieldKind::kOperStatus:
        case FieldKind::kBitsPerSecond:
        case FieldKind::kWideText:
        case FieldKind::kTime: break;
    }
}

// A block: the adapter record's fields, the per-adapter fields when that
// query succeeded, the rest of the adapter record's and the empty line that
// closes the block.
class TextBlocks : public AdapterVisitor {
public:
    explicit TextBlocks(LineList& lines) : out_(lines) {}

    void BeginAdapter(const IP_ADAPTER_INFO& adapter) override {
        ForEachField<FieldGroup::kAdapter>(adapter, Write{out_});
        out_.Flush();
    }

    void PerAdapter(const IP_PER_ADAPTER_INFO& perAdapter) override {
        ForEachField<FieldGroup::kPerAdapter>(perAdapter, Write{out_});
        out_.Flush();
    }

    void EndAdapter(const IP_ADAPTER_INFO& adapter) override {
        ForEachField<FieldGroup::kAdapterEnd>(adapter, Write{out_});
        out_.Empty();
        out_.Flush();
    }

private:
    struct Write {
        ReportWriter& out;
        template <std::size_t I>
        void operator()(FieldIndex<I>, const FieldValue& value) const {
            WriteField<kAdapterFields[I].kind>(out, kAdapterFields[I].label, value);
        }
    };

    ReportWriter out_;
};

}  // namespace

void WriteAdapterReport(AdapterInfoSource& source, LineList& lines) {
    TextBlocks blocks(lines);
    WriteAdapterLines(source, lines, blocks);
}

}  // namespace varnholt
