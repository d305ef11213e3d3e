// Lays adapter descriptions out in a caller's buffer exactly as the Windows
// IP Helper queries do: records at the start, further address-chain entries
// after them, every link pointing into the same buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/adapter_records.h"
#include "report/adapter_source.h"
#include "sources/layout/buffer_room.h"

namespace varnholt {

struct AddressEntry {
    std::string address;
    std::string mask;
};

// One adapter as a source sees it. Texts longer than their record field are
// cut to the field's size; a text that fills its field has no NUL. An empty
// chain is laid out as one entry with empty texts.
struct AdapterDescription {
    std::string name;
    std::string description;
    std::array<std::uint8_t, 8> address{};
    std::uint32_t addressLength = 0;
    std::uint32_t index = 0;
    std::uint32_t type = 0;
    std::uint32_t dhcpEnabled = 0;
    std::vector<AddressEntry> ipAddresses;
    std::vector<AddressEntry> gateways;
    std::vector<AddressEntry> dhcpServer;
    std::int32_t haveWins = 0;
    std::vector<AddressEntry> primaryWinsServer;
    std::vector<AddressEntry> secondaryWinsServer;
    // Seconds since 1970 (UTC); 0: none.
    std::int64_t leaseObtained = 0;
    std::int64_t leaseExpires = 0;
};

struct PerAdapterDescription {
    std::uint32_t autoconfigEnabled = 0;
    std::uint32_t autoconfigActive = 0;
    std::vector<AddressEntry> dnsServers;
};

// Bytes that LayOutPerAdapter needs for `perAdapter`.
std::uint32_t PerAdapterSize(const PerAdapterDescription& perAdapter);

namespace detail {
std::size_t ChainBytes(const AdapterDescription& adapter);
// The bytes of one adapter's record whose chains hold `extraEntries`
// entries beyond the first of each, which the record embeds.
std::size_t RecordBytes(std::size_t extraEntries);

// The part of a buffer that holds the chain entries beyond the ones the
// records embed: entries are handed out from `next` up to `end`, never past.
struct EntrySpace {
    IP_ADDR_STRING* next;
    IP_ADDR_STRING* end;
};
// The entry space of a buffer of `bytes` bytes that starts with `records`
// records, or an empty one at the buffer's start when the records alone
// need more than `bytes`.
EntrySpace EntrySpaceAfter(void* buffer, std::size_t records, std::size_t bytes);
// Fills `record` and places its further chain entries in `space`. Returns
// false, with the record cut short, when `space` has too few entries left.
bool FillAdapter(IP_ADAPTER_INFO& record, const AdapterDescription& adapter, EntrySpace& space);
}  // namespace detail

template <typename Adapters, typename Describe>
std::uint32_t LayOutAdapters(const Adapters& adapters, std::size_t needed, Describe describe, void* buffer,
                             std::uint32_t* length);

// Behaves as GetAdaptersInfo: kResultNoData for no adapter, kResultBufferOverflow
// with the size needed in `*length` when it does not fit, else fills `buffer`.
// Nothing is written past `*length` bytes of the buffer.
// `describe(item)` gives the AdapterDescription of each item of `adapters`.
template <typename Adapters, typename Describe>
std::uint32_t LayOutAdapters(const Adapters& adapters, Describe describe, void* buffer,
                             std::uint32_t* length) {
    std::size_t needed = 0;
    for (const auto& item : adapters) needed += detail::ChainBytes(describe(item));
    return LayOutAdapters(adapters, needed, describe, buffer, length);
}

// The same for a caller that knows the bytes the records of `adapters` need
// without describing them: each adapter is described once, as it is written.
// Nothing is written past `needed` bytes either: descriptions that need more
// than the caller counted give kResultInvalidData, with the records in the
// buffer unfinished.
template <typename Adapters, typename Describe>
std::uint32_t LayOutAdapters(const Adapters& adapters, std::size_t needed, Describe describe, void* buffer,
                             std::uint32_t* length) {
    if (adapters.empty()) return kResultNoData;
    const std::uint32_t result = detail::CheckRoom(buffer, length, needed);
    if (result != kResultSuccess) return result;

    if (needed / sizeof(IP_ADAPTER_INFO) < adapters.size()) return kResultInvalidData;
    auto* records = static_cast<IP_ADAPTER_INFO*>(buffer);
    detail::EntrySpace space = detail::EntrySpaceAfter(buffer, adapters.size(), needed);
    std::size_t i = 0;
    for (const auto& item : adapters) {
        if (!detail::FillAdapter(records[i], describe(item), space)) return kResultInvalidData;
        records[i].Next = i + 1 < adapters.size() ? &records[i + 1] : nullptr;
        ++i;
    }
    return kResultSuccess;
}

inline std::uint32_t LayOutAdapters(const std::vector<AdapterDescription>& adapters, void* buffer,
                                    std::uint32_t* length) {
    return LayOutAdapters(adapters, [](const AdapterDescription& a) -> const AdapterDescription& { return a; },
                          buffer, length);
}

// Behaves as GetPerAdapterInfo for one known adapter.
std::uint32_t LayOutPerAdapter(const PerAdapterDescription& perAdapter, void* buffer,
                               std::uint32_t* length);

// The same from the parts of a description, for a caller that keeps the
// server list and need not copy it for each query.
std::uint32_t LayOutPerAdapter(std::uint32_t autoconfigEnabled, std::uint32_t autoconfigActive,
                               const std::vector<AddressEntry>& dnsServers, void* buffer, std::uint32_t* length);

}  // namespace varnholt
