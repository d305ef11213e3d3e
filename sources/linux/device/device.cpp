/*
 * Describes the hardware behind a network link and maps the link's ARP hardware type to an adapter
 * type. The lookup finds a udev record by the link's index and a sysfs folder by its name, then
 * runs the two text parsers over what it reads. The type mapping reads no files: it takes the
 * wireless flag as an argument, so that must be known first.
 */
#include "sources/linux/device/device.h"

#include <net/if_arp.h>

#include "link_folder.h"
#include "report/adapter_records.h"

namespace varnholt {
namespace {
// ARPHRD_IP6GRE, which the C library's header does not name.
constexpr unsigned kArpIp6Gre = 823;
}  // namespace

std::uint32_t AdapterTypeOf(unsigned arpType, bool wireless) {
    switch (arpType) {
    case ARPHRD_ETHER:
        // Linux wireless links usually report ARPHRD_ETHER too, so the ARP type alone cannot tell
        // them from wired ones.
        return wireless ? IF_TYPE_IEEE80211 : MIB_IF_TYPE_ETHERNET;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
        // 802.11 frames, as wireless links in monitor mode deliver them.
        return wireless ? IF_TYPE_IEEE80211 : MIB_IF_TYPE_OTHER;
    case ARPHRD_PPP:
        return MIB_IF_TYPE_PPP;
    case ARPHRD_IEEE802:
    case ARPHRD_IEEE802_TR:
        return MIB_IF_TYPE_TOKENRING;
    case ARPHRD_FDDI:
        return MIB_IF_TYPE_FDDI;
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP:
    case ARPHRD_SLIP6:
    case ARPHRD_CSLIP6:
        return MIB_IF_TYPE_SLIP;
    case ARPHRD_IEEE1394:
        return IF_TYPE_IEEE1394;
    case ARPHRD_ATM:
        return IF_TYPE_ATM;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_IPGRE:
    case kArpIp6Gre:
    case ARPHRD_SIT:
    case ARPHRD_NONE:
        return IF_TYPE_TUNNEL;
    default:
        return MIB_IF_TYPE_OTHER;
    }
}

// Either part may be missing: vendor "Acme" and model "X1" give "Acme X1", the model alone gives
// "X1" without a leading space, and neither gives "". A repeated key's last line wins.
std::string UdevHardwareDescription(std::string_view text) {
    std::string_view vendor, model;
    ForEachLine(text, [&](std::string_view line) {
        constexpr std::string_view kVendor = "E:ID_VENDOR_FROM_DATABASE=";
        constexpr std::string_view kModel = "E:ID_MODEL_FROM_DATABASE=";
        if (line.substr(0, kVendor.size()) == kVendor) vendor = Trimmed(line.substr(kVendor.size()));
        if (line.substr(0, kModel.size()) == kModel) model = Trimmed(line.substr(kModel.size()));
    });
    std::string description(vendor);
    if (!vendor.empty() && !model.empty()) description.push_back(' ');
    description.append(model);
    return description;
}

bool IsWirelessUevent(std::string_view text) {
    bool wireless = false;
    ForEachLine(text, [&](std::string_view line) {
        if (Trimmed(line) == "DEVTYPE=wlan") wireless = true;
    });
    return wireless;
}

LinkDevice DeviceLookup::For(std::uint32_t index, std::string_view name, unsigned arpType,
                            const std::string& kind, bool hasDevice) const {
    LinkDevice device;
    // A link with a kind but no device returns the default result before any file is read.
    if (!kind.empty() && !hasDevice) return device;
    // The name becomes part of a sysfs path below, so it is checked first.
    if (!IsLinkFolderName(name)) return device;
    // The record is read first: whether it describes this namespace's link
    // is asked only of a record that is there.
    if (auto record = files_.Read("run/udev/data/n" + std::to_string(index)); record && indexed_.Read()) {
        device.description = UdevHardwareDescription(*record);
    }
    const std::string sysfs = std::string("sys/class/net/").append(name);
    // Without a udev description, the name the driver link points to stands in.
    if (device.description.empty()) device.description = files_.LinkTargetName(sysfs + "/device/driver");
    // These are the types for which AdapterTypeOf looks at the wireless flag; others skip the
    // read.
    if (arpType == ARPHRD_ETHER || arpType == ARPHRD_IEEE80211 || arpType == ARPHRD_IEEE80211_PRISM ||
        arpType == ARPHRD_IEEE80211_RADIOTAP) {
        if (auto uevent = files_.Read(sysfs + "/uevent")) device.wireless = IsWirelessUevent(*uevent);
    }
    return device;
}

}  // namespace varnholt
