// What a Linux link is: its adapter type and a readable description, from
// the ARP hardware type, sysfs and udev's hardware database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "sources/linux/system/files.h"
#include "sources/linux/system/indexed_files.h"

namespace varnholt {

// The IP Helper adapter type of a link with ARP hardware type `arpType`
// (ARPHRD_*): Ethernet (wireless: IEEE 802.11), PPP, token ring, FDDI, SLIP,
// IEEE 1394, ATM, tunnels, anything else "other".
std::uint32_t AdapterTypeOf(unsigned arpType, bool wireless);

// "Vendor Model" from a udev database record ("E:KEY=VALUE" lines with
// ID_VENDOR_FROM_DATABASE and ID_MODEL_FROM_DATABASE); "" if it has neither.
std::string UdevHardwareDescription(std::string_view text);

// Whether a sysfs uevent file describes a wireless device (DEVTYPE=wlan).
bool IsWirelessUevent(std::string_view text);

struct LinkDevice {
    std::string description;  // hardware database, else driver; "" if neither
    bool wireless = false;
};

// Looks up the device behind a link in udev's database and sysfs.
class DeviceLookup {
public:
    // With IndexedFiles::kIgnore udev's records, named by index, are not read.
    explicit DeviceLookup(const RootFiles& files, IndexedFilesRule indexed = IndexedFiles::kRead)
        : files_(files), indexed_(std::move(indexed)) {}

    // Software links (veth, bridge, ...) have no device, no driver and no
    // hardware database entry, and a system can have thousands of them: a
    // link with a link kind (`kind`) and no parent device (`hasDevice`) costs
    // no file access. Kernels before 5.16 name no parent device, so there
    // the few hardware links with a kind (CAN, IPoIB) go by their kind too.
    LinkDevice For(std::uint32_t index, std::string_view name, unsigned arpType, const std::string& kind,
                   bool hasDevice) const;

private:
    const RootFiles& files_;
    IndexedFilesRule indexed_;
};

}  // namespace varnholt
