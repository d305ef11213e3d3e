#include "report/adapter_report.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "report/query_buffer.h"
#include "report/value_text.h"
#include "base/exception.h"

namespace varnholt {
namespace {

class ReportWriter {
public:
    explicit ReportWriter(LineList& lines) : lines_(lines) {}

    // The value as the report shows it: control characters and line
    // separators as visible escapes (the records keep the true value).
    void Text(std::string_view label, std::string_view value) {
        std::string line;
        line.reserve(label.size() + value.size());
        line.append(label);
        AppendVisibleText(line, value);
        lines_.Append(std::move(line));
    }
    void Decimal(std::string_view label, std::uint32_t field) { Text(label, DecimalText(field)); }
    void Empty() { lines_.Append(std::string()); }

    // One line for each entry of an address chain, in link order.
    void AddressChain(std::string_view label, const IP_ADDR_STRING& first) {
        for (const IP_ADDR_STRING* entry = &first; entry != nullptr; entry = entry->Next) {
            Text(label, FieldText(entry->IpAddress.String));
        }
    }

private:
    LineList& lines_;
};

[[noreturn]] void ThrowQueryFailure(AdapterInfoSource& source, std::uint32_t result,
                                    const std::string& detail = std::string()) {
    throw Exception("The adapter query GetAdaptersInfo failed with error " + std::to_string(result) +
                    ": " + TrimmedErrorText(source.ErrorText(result)) + detail);
}

// Makes room for the size that the adapter query asked for. A size that
// cannot be had ends the report naming the query, not as a bare failure of
// the memory.
void GrowAdapterBuffer(QueryBuffer& buffer, std::uint32_t length) {
    try {
        buffer.Allocate(length);
    } catch (const std::bad_alloc&) {
        throw Exception("The adapter query GetAdaptersInfo asked for " + std::to_string(length) +
                        " bytes, which cannot be allocated");
    }
}

// Asks for the adapter chain, growing the buffer while the platform says it
// is too small. Returns false when the system has no adapter.
bool QueryAdapters(AdapterInfoSource& source, QueryBuffer& buffer) {
    for (int attempt = 1; attempt <= kMaxQueryTries; ++attempt) {
        std::uint32_t length = buffer.Capacity();
        const std::uint32_t result = source.GetAdaptersInfo(buffer.As<IP_ADAPTER_INFO>(), &length);
        if (result == kResultSuccess) return true;
        if (result == kResultNoData) return false;
        if (result != kResultBufferOverflow) ThrowQueryFailure(source, result);
        if (attempt == kMaxQueryTries) {
            ThrowQueryFailure(source, result,
                              " (still too small after " + std::to_string(kMaxQueryTries) +
                                  " tries; last asked for " + std::to_string(length) + " bytes)");
        }
        if (length > buffer.Capacity()) GrowAdapterBuffer(buffer, length);
    }
    return false;
}

// Asks for one adapter's per-adapter record, growing the buffer as needed.
// Returns whether the buffer now holds the record, and leaves in `length` the
// size that the last query left.
bool QueryPerAdapter(AdapterInfoSource& source, std::uint32_t index, QueryBuffer& buffer,
                     std::uint32_t& length) {
    for (int attempt = 1; attempt <= kMaxQueryTries; ++attempt) {
        length = buffer.Capacity();
        const std::uint32_t result =
            source.GetPerAdapterInfo(index, buffer.As<IP_PER_ADAPTER_INFO>(), &length);
        if (result == kResultSuccess) return true;
        if (result != kResultBufferOverflow || length <= buffer.Capacity()) return false;
        if (attempt == kMaxQueryTries) return false;
        try {
            buffer.Allocate(length);
        } catch (const std::bad_alloc&) {
            // A size the memory cannot hold fails this adapter's query only;
            // the next adapter starts again from the first size.
            buffer.Allocate(kInitialBufferSize);
            return false;
        }
    }
    return false;
}

void WriteAdapterBlock(const IP_ADAPTER_INFO& adapter, AdapterInfoSource& source,
                       QueryBuffer& perAdapterBuffer, ReportWriter& out) {
    out.Text("AdapterName=", FieldText(adapter.AdapterName));
    out.Text("Description=", FieldText(adapter.Description));
    out.Text("Address=", HardwareAddressText(adapter.Address));
    out.Decimal("Index=", adapter.Index);
    out.Decimal("Type=", adapter.Type);
    out.Decimal("DhcpEnabled=", adapter.DhcpEnabled);
    out.AddressChain("IpAddressList=", adapter.IpAddressList);
    out.Text("IpMask=", FieldText(adapter.IpAddressList.IpMask.String));
    out.AddressChain("GatewayList=", adapter.GatewayList);
    out.Text("DhcpServer=", FieldText(adapter.DhcpServer.IpAddress.String));

    std::uint32_t perAdapterLength = 0;
    if (QueryPerAdapter(source, adapter.Index, perAdapterBuffer, perAdapterLength)) {
        const auto& perAdapter = *perAdapterBuffer.As<IP_PER_ADAPTER_INFO>();
        out.Decimal("AutoconfigEnabled=", perAdapter.AutoconfigEnabled);
        out.Decimal("AutoconfigActive=", perAdapter.AutoconfigActive);
        out.AddressChain("DnsServerList=", perAdapter.DnsServerList);
    }

    out.Text("HaveWins=", adapter.HaveWins != 0 ? "true" : "false");
    out.Text("PrimaryWinsServer=", FieldText(adapter.PrimaryWinsServer.IpAddress.String));
    out.Text("SecondaryWinsServer=", FieldText(adapter.SecondaryWinsServer.IpAddress.String));
    out.Empty();

    // Nothing of one adapter's per-adapter record is left for the next.
    std::memset(perAdapterBuffer.Data(), 0,
                perAdapterLength < perAdapterBuffer.Capacity() ? perAdapterLength
                                                                : perAdapterBuffer.Capacity());
}

}  // namespace

void WriteAdapterReport(AdapterInfoSource& source, LineList& lines) {
    lines.Clear();
    QueryBuffer adapterBuffer(kInitialBufferSize);
    QueryBuffer perAdapterBuffer(kInitialBufferSize);
    if (!QueryAdapters(source, adapterBuffer)) return;

    LineListUpdate update(lines);
    ReportWriter out(lines);
    for (const IP_ADAPTER_INFO* adapter = adapterBuffer.As<IP_ADAPTER_INFO>(); adapter != nullptr;
         adapter = adapter->Next) {
        WriteAdapterBlock(*adapter, source, perAdapterBuffer, out);
    }
    update.End();
}

}  // namespace varnholt
