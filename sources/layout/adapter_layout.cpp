#include "sources/layout/adapter_layout.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace varnholt {
namespace {

// Extra entries that a chain needs beyond the one embedded in its record.
std::size_t ExtraEntries(const std::vector<AddressEntry>& chain) {
    return chain.empty() ? 0 : chain.size() - 1;
}

// Bytes of a per-adapter record with the server list `dnsServers`.
std::size_t PerAdapterBytes(const std::vector<AddressEntry>& dnsServers) {
    return sizeof(IP_PER_ADAPTER_INFO) + ExtraEntries(dnsServers) * sizeof(IP_ADDR_STRING);
}

// Copies `text` into a field that holds zeros, cut to the field's size.
template <std::size_t N>
void CopyIntoZeroed(char (&field)[N], const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

// Fills an entry that holds zeros.
void FillZeroedEntry(IP_ADDR_STRING& entry, const AddressEntry& value) {
    CopyIntoZeroed(entry.IpAddress.String, value.address);
    CopyIntoZeroed(entry.IpMask.String, value.mask);
}

// Fills the embedded first entry, which holds zeros as the rest of its
// record does (an empty chain leaves it so: one entry with empty texts),
// and links the rest from `space`. Returns false, having written nothing
// past the space, when the space has too few entries left.
bool FillChain(IP_ADDR_STRING& first, const std::vector<AddressEntry>& chain, detail::EntrySpace& space) {
    if (chain.empty()) return true;
    if (chain.size() - 1 > static_cast<std::size_t>(space.end - space.next)) return false;
    IP_ADDR_STRING* entry = &first;
    FillZeroedEntry(*entry, chain.front());
    for (std::size_t i = 1; i < chain.size(); ++i) {
        entry->Next = space.next++;
        entry = entry->Next;
        std::memset(entry, 0, sizeof *entry);
        FillZeroedEntry(*entry, chain[i]);
    }
    return true;
}

}  // namespace

namespace detail {

std::size_t ChainBytes(const AdapterDescription& adapter) {
    return RecordBytes(ExtraEntries(adapter.ipAddresses) + ExtraEntries(adapter.gateways) +
                       ExtraEntries(adapter.dhcpServer) + ExtraEntries(adapter.primaryWinsServer) +
                       ExtraEntries(adapter.secondaryWinsServer));
}

std::size_t RecordBytes(std::size_t extraEntries) {
    return sizeof(IP_ADAPTER_INFO) + extraEntries * sizeof(IP_ADDR_STRING);
}

EntrySpace EntrySpaceAfter(void* buffer, std::size_t records, std::size_t bytes) {
    auto* start = static_cast<IP_ADDR_STRING*>(buffer);
    const std::size_t recordBytes = records * sizeof(IP_ADAPTER_INFO);
    if (recordBytes > bytes) return {start, start};
    auto* first = reinterpret_cast<IP_ADDR_STRING*>(static_cast<IP_ADAPTER_INFO*>(buffer) + records);
    return {first, first + (bytes - recordBytes) / sizeof(IP_ADDR_STRING)};
}

bool FillAdapter(IP_ADAPTER_INFO& record, const AdapterDescription& adapter, EntrySpace& space) {
    std::memset(&record, 0, sizeof record);
    record.ComboIndex = adapter.index;
    CopyIntoZeroed(record.AdapterName, adapter.name);
    CopyIntoZeroed(record.Description, adapter.description);
    record.AddressLength = adapter.addressLength;
    std::memcpy(record.Address, adapter.address.data(), sizeof record.Address);
    record.Index = adapter.index;
    record.Type = adapter.type;
    record.DhcpEnabled = adapter.dhcpEnabled;
    record.HaveWins = adapter.haveWins;
    // Cut to the platform's time_t, which is 32 bits wide in some 32-bit
    // Windows builds.
    record.LeaseObtained = static_cast<std::time_t>(adapter.leaseObtained);
    record.LeaseExpires = static_cast<std::time_t>(adapter.leaseExpires);
    return FillChain(record.IpAddressList, adapter.ipAddresses, space) &&
           FillChain(record.GatewayList, adapter.gateways, space) &&
           FillChain(record.DhcpServer, adapter.dhcpServer, space) &&
           FillChain(record.PrimaryWinsServer, adapter.primaryWinsServer, space) &&
           FillChain(record.SecondaryWinsServer, adapter.secondaryWinsServer, space);
}

}  // namespace detail

std::uint32_t PerAdapterSize(const PerAdapterDescription& perAdapter) {
    return static_cast<std::uint32_t>(PerAdapterBytes(perAdapter.dnsServers));
}

std::uint32_t LayOutPerAdapter(const PerAdapterDescription& perAdapter, void* buffer,
                               std::uint32_t* length) {
    return LayOutPerAdapter(perAdapter.autoconfigEnabled, perAdapter.autoconfigActive, perAdapter.dnsServers,
                            buffer, length);
}

std::uint32_t LayOutPerAdapter(std::uint32_t autoconfigEnabled, std::uint32_t autoconfigActive,
                               const std::vector<AddressEntry>& dnsServers, void* buffer, std::uint32_t* length) {
    const std::uint32_t result = detail::CheckRoom(buffer, length, PerAdapterBytes(dnsServers));
    if (result != kResultSuccess) return result;

    auto* record = static_cast<IP_PER_ADAPTER_INFO*>(buffer);
    std::memset(record, 0, sizeof *record);
    record->AutoconfigEnabled = autoconfigEnabled;
    record->AutoconfigActive = autoconfigActive;
    auto* firstExtra = reinterpret_cast<IP_ADDR_STRING*>(record + 1);
    detail::EntrySpace space{firstExtra, firstExtra + ExtraEntries(dnsServers)};
    FillChain(record->DnsServerList, dnsServers, space);
    return kResultSuccess;
}

}  // namespace varnholt
