/*
 * Turns a walk over the adapters into one JSON document, handed to the sink in pieces.
 * WriteAdapterJson opens the document and AdapterWalk then calls JsonObjects for each adapter;
 * ForEachField passes it the table's fields, and Member picks the JSON form by each field's kind.
 * One JsonWriter spans all the pieces and writes into a single string, which the visitor shares
 * and empties after each adapter.
 */
#include "report/adapter_json.h"

#include <string>

#include "report/adapter_fields.h"
#include "report/adapter_walk.h"
#include "report/json_writer.h"
#include "report/system_text.h"
#include "report/value_text.h"

namespace varnholt {
namespace {

using Layout = JsonWriter::Layout;

constexpr JsonKey kAdapters = JsonKey::Of<"adapters">();
constexpr JsonKey kIpAddress = JsonKey::Of<"IpAddress">();
constexpr JsonKey kIpMask = JsonKey::Of<"IpMask">();

// A chain of one entry without an address (and, where masks are shown,
// without a mask): the records' way of saying that a list is empty.
bool IsEmptyChain(const IP_ADDR_STRING& first, bool withMasks) {
    return first.Next == nullptr && first.IpAddress.String[0] == '\0' &&
           (!withMasks || first.IpMask.String[0] == '\0');
}

// A record's text as a JSON string: the platform's text converted to UTF-8.
void RecordText(JsonWriter& json, std::string_view text) { json.String(SystemTextAsUtf8(text)); }

// [{"IpAddress": ..., "IpMask": ...}, ...], one entry a line, in link order.
void AddressesWithMasks(JsonWriter& json, const IP_ADDR_STRING& first) {
    json.BeginArray(Layout::kLines);
    if (!IsEmptyChain(first, true)) {
        for (const IP_ADDR_STRING* entry = &first; entry != nullptr; entry = entry->Next) {
            json.BeginObject(Layout::kInline);
            json.Key(kIpAddress);
            RecordText(json, FieldText(entry->IpAddress.String));
            json.Key(kIpMask);
            RecordText(json, FieldText(entry->IpMask.String));
            json.EndObject();
        }
    }
    json.EndArray();
}

// ["...", ...]: the address of every entry in link order.
void AddressArray(JsonWriter& json, const IP_ADDR_STRING& first) {
    json.BeginArray(Layout::kInline);
    if (!IsEmptyChain(first, false)) {
        for (const IP_ADDR_STRING* entry = &first; entry != nullptr; entry = entry->Next) {
            RecordText(json, FieldText(entry->IpAddress.String));
        }
    }
    json.EndArray();
}

template <FieldKind kind>
void Member(JsonWriter& json, const JsonKey& key, const FieldValue& value) {
    // The return has to come before Key, or the object would hold a key without a value.
    if constexpr (kind == FieldKind::kFirstMask) return;  // every address carries its own mask
    json.Key(key);
    switch (kind) {
        case FieldKind::kName: RecordText(json, value.text); break;
        case FieldKind::kHardwareAddress: {
            // This goes straight into the value's text, not through String, so the quotes are
            // added by hand.
            std::string& out = json.ValueText();  // hexadecimal digits and colons: nothing to escape
            out.push_back('"');
            AppendHardwareAddressText(out, *value.hardwareAddress);
            out.push_back('"');
            break;
        }
        case FieldKind::kNumber: AppendDecimalText(json.ValueText(), value.number); break;
        // Any nonzero number is true: a DhcpEnabled of 2 gives true here, where the text report
        // prints 2.
        case FieldKind::kFlag:
        case FieldKind::kTrueFalse: json.Bool(value.number != 0); break;
        case FieldKind::kAddresses: AddressesWithMasks(json, *value.chain); break;
        case FieldKind::kAddressList: AddressArray(json, *value.chain); break;
        case FieldKind::kSingleAddress:
            if (value.text.empty()) {
                json.Null();
            } else {
                RecordText(json, value.text);
            }
            break;
        case FieldKind::kFirstMask: break;
    }
}

// One adapter object a piece: its members in the table's order.
class JsonObjects : public AdapterVisitor {
public:
    JsonObjects(JsonWriter& json, std::string& text, TextSink& out) : json_(json), text_(text), out_(out) {}

    // The object stays open until EndAdapter, so the per-adapter members, when there are any, land
    // inside it.
    void BeginAdapter(const IP_ADAPTER_INFO& adapter) override {
        json_.BeginObject(Layout::kLines);
        ForEachField<FieldGroup::kAdapter>(adapter, Write{json_});
    }

    void PerAdapter(const IP_PER_ADAPTER_INFO& perAdapter) override {
        ForEachField<FieldGroup::kPerAdapter>(perAdapter, Write{json_});
    }

    void EndAdapter(const IP_ADAPTER_INFO& adapter) override {
        ForEachField<FieldGroup::kAdapterEnd>(adapter, Write{json_});
        json_.EndObject();
        // The sink gets a view of the shared string, which is cleared right after, so it must use
        // or copy the text before it returns. Without the clearing, the next piece would repeat
        // this adapter.
        out_.Write(text_);
        text_.clear();
    }

private:
    // The field's index arrives as a type, so its kind can be a template argument of Member.
    struct Write {
        JsonWriter& json;
        template <std::size_t I>
        void operator()(FieldIndex<I>, const FieldValue& value) const {
            Member<kAdapterFields[I].kind>(json, kAdapterFields[I].key, value);
        }
    };

    JsonWriter& json_;
    // Must be the string that json_ writes into, as EndAdapter sends this one.
    std::string& text_;
    TextSink& out_;
};

}  // namespace

void WriteAdapterJson(AdapterInfoSource& source, TextSink& out) {
    AdapterWalk walk(source);
    // Queried before any output, so a throw leaves the sink untouched.
    const bool any = walk.QueryAdapters();
    std::string text;
    JsonWriter json(text);
    json.BeginObject(Layout::kLines);
    json.Key(kAdapters);
    json.BeginArray(Layout::kLines);
    if (any) {
        // The opening goes out as a piece of its own. Without adapters it stays in the string and
        // leaves together with the closing brackets, as a single piece.
        out.Write(text);
        text.clear();
        JsonObjects objects(json, text, out);
        walk.VisitAdapters(objects);
    }
    json.EndArray();
    json.EndObject();
    text.push_back('\n');
    out.Write(text);
}

}  // namespace varnholt
