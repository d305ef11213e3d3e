#include "sources/linux/link_details.h"

#include <algorithm>

#include "report/value_text.h"

namespace varnholt {

std::string_view OperStatusName(OperStatus status) {
    switch (status) {
    case OperStatus::kUp: return "up";
    case OperStatus::kDown: return "down";
    case OperStatus::kTesting: return "testing";
    case OperStatus::kUnknown: return "unknown";
    case OperStatus::kDormant: return "dormant";
    case OperStatus::kNotPresent: return "notPresent";
    case OperStatus::kLowerLayerDown: return "lowerLayerDown";
    }
    return "unknown";
}

std::string_view AddressStateName(AddressState state) {
    switch (state) {
    case AddressState::kTentative: return "tentative";
    case AddressState::kDuplicate: return "duplicate";
    case AddressState::kDeprecated: return "deprecated";
    case AddressState::kPreferred: return "preferred";
    }
    return "preferred";
}

std::string Ipv6Text(const Ipv6Bytes& address) {
    std::uint8_t bytes[16];
    std::copy(address.begin(), address.end(), bytes);
    std::string text;
    AppendIpv6Text(text, bytes);
    return text;
}

}  // namespace varnholt
