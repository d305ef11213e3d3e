#include "report/adapter_json.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/safe_text.h"
#include "report/adapter_walk.h"
#include "report/system_text.h"
#include "report/value_text.h"

namespace varnholt {
namespace {

// The text of a record field as a JSON string: the platform's text converted
// to UTF-8 and escaped.
template <std::size_t N>
void AppendField(std::string& out, const char (&field)[N]) {
    AppendJsonString(out, SystemTextAsUtf8(FieldText(field)));
}

// A chain of one entry without an address (and, where masks are shown,
// without a mask): the records' way of saying that a list is empty.
bool IsEmptyChain(const IP_ADDR_STRING& first, bool withMasks) {
    return first.Next == nullptr && first.IpAddress.String[0] == '\0' &&
           (!withMasks || first.IpMask.String[0] == '\0');
}

// One adapter object; the text report's line order, with the masks of all
// addresses in place of the one IpMask line.
class JsonObjects : public AdapterVisitor {
public:
    explicit JsonObjects(TextSink& out) : out_(out) {}

    void BeginAdapter(const IP_ADAPTER_INFO& adapter) override {
        object_.assign(first_ ? "\n    {" : ",\n    {");
        first_ = false;
        Key("AdapterName");
        AppendField(object_, adapter.AdapterName);
        Key("Description");
        AppendField(object_, adapter.Description);
        Key("Address");
        object_ += '"';  // hexadecimal digits and colons: nothing to escape
        AppendHardwareAddressText(object_, adapter.Address);
        object_ += '"';
        Key("Index");
        AppendDecimalText(object_, adapter.Index);
        Key("Type");
        AppendDecimalText(object_, adapter.Type);
        Flag("DhcpEnabled", adapter.DhcpEnabled);
        Key("IpAddressList");
        AddressesWithMasks(adapter.IpAddressList);
        AddressArray("GatewayList", adapter.GatewayList);
        SingleAddress("DhcpServer", adapter.DhcpServer);
    }

    void PerAdapter(const IP_PER_ADAPTER_INFO& perAdapter) override {
        Flag("AutoconfigEnabled", perAdapter.AutoconfigEnabled);
        Flag("AutoconfigActive", perAdapter.AutoconfigActive);
        AddressArray("DnsServerList", perAdapter.DnsServerList);
    }

    void EndAdapter(const IP_ADAPTER_INFO& adapter) override {
        Flag("HaveWins", static_cast<std::uint32_t>(adapter.HaveWins));
        SingleAddress("PrimaryWinsServer", adapter.PrimaryWinsServer);
        SingleAddress("SecondaryWinsServer", adapter.SecondaryWinsServer);
        object_ += "\n    }";
        out_.Write(object_);
    }

private:
    void Key(const char* key) {
        object_ += object_.back() == '{' ? "\n      \"" : ",\n      \"";
        object_ += key;
        object_ += "\": ";
    }
    void Flag(const char* key, std::uint32_t value) {
        Key(key);
        object_ += value != 0 ? "true" : "false";
    }

    // [{"IpAddress": ..., "IpMask": ...}, ...]: every entry of the chain in
    // link order, or [] for the empty chain.
    void AddressesWithMasks(const IP_ADDR_STRING& first) {
        object_ += '[';
        if (!IsEmptyChain(first, true)) {
            for (const IP_ADDR_STRING* entry = &first; entry != nullptr; entry = entry->Next) {
                object_ += entry == &first ? "\n        {\"IpAddress\": " : ",\n        {\"IpAddress\": ";
                AppendField(object_, entry->IpAddress.String);
                object_ += ", \"IpMask\": ";
                AppendField(object_, entry->IpMask.String);
                object_ += '}';
            }
            object_ += "\n      ";
        }
        object_ += ']';
    }

    // ["...", ...]: the address of every entry in link order, or [] for the
    // empty chain.
    void AddressArray(const char* key, const IP_ADDR_STRING& first) {
        Key(key);
        object_ += '[';
        if (!IsEmptyChain(first, false)) {
            for (const IP_ADDR_STRING* entry = &first; entry != nullptr; entry = entry->Next) {
                if (entry != &first) object_ += ", ";
                AppendField(object_, entry->IpAddress.String);
            }
        }
        object_ += ']';
    }

    // The address of the embedded entry only, as the text report reads it,
    // or null when it is empty.
    void SingleAddress(const char* key, const IP_ADDR_STRING& entry) {
        Key(key);
        if (entry.IpAddress.String[0] == '\0') {
            object_ += "null";
        } else {
            AppendField(object_, entry.IpAddress.String);
        }
    }

    TextSink& out_;
    std::string object_;
    bool first_ = true;
};

}  // namespace

void WriteAdapterJson(AdapterInfoSource& source, TextSink& out) {
    AdapterWalk walk(source);
    if (!walk.QueryAdapters()) {
        out.Write("{\n  \"adapters\": []\n}\n");
        return;
    }
    out.Write("{\n  \"adapters\": [");
    JsonObjects objects(out);
    walk.VisitAdapters(objects);
    out.Write("\n  ]\n}\n");
}

}  // namespace varnholt
