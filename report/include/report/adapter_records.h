// The adapter information records that the report reads.
//
// On Windows these are the platform's own IP Helper records. Elsewhere the
// same names, field order and field widths are declared here, so that every
// adapter source lays out exactly what the Windows API would deliver and the
// report code is the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#else

#include <ctime>

constexpr std::size_t MAX_ADAPTER_NAME_LENGTH = 256;
constexpr std::size_t MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
constexpr std::size_t MAX_ADAPTER_ADDRESS_LENGTH = 8;

struct IP_ADDRESS_STRING {
    char String[16];
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress;
    IP_MASK_STRING IpMask;
    std::uint32_t Context;
};

struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    std::uint32_t ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    std::uint32_t AddressLength;
    std::uint8_t Address[MAX_ADAPTER_ADDRESS_LENGTH];
    std::uint32_t Index;
    std::uint32_t Type;
    std::uint32_t DhcpEnabled;
    IP_ADDR_STRING* CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    std::int32_t HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    std::time_t LeaseObtained;
    std::time_t LeaseExpires;
};

// Adapter types (IP_ADAPTER_INFO::Type), with the platform's names and values.
constexpr std::uint32_t MIB_IF_TYPE_OTHER = 1;
constexpr std::uint32_t MIB_IF_TYPE_ETHERNET = 6;
constexpr std::uint32_t MIB_IF_TYPE_TOKENRING = 9;
constexpr std::uint32_t MIB_IF_TYPE_FDDI = 15;
constexpr std::uint32_t MIB_IF_TYPE_PPP = 23;
constexpr std::uint32_t MIB_IF_TYPE_LOOPBACK = 24;
constexpr std::uint32_t MIB_IF_TYPE_SLIP = 28;
constexpr std::uint32_t IF_TYPE_ATM = 37;
constexpr std::uint32_t IF_TYPE_IEEE80211 = 71;
constexpr std::uint32_t IF_TYPE_TUNNEL = 131;
constexpr std::uint32_t IF_TYPE_IEEE1394 = 144;

struct IP_PER_ADAPTER_INFO {
    std::uint32_t AutoconfigEnabled;
    std::uint32_t AutoconfigActive;
    IP_ADDR_STRING* CurrentDnsServer;
    IP_ADDR_STRING DnsServerList;
};

#endif

static_assert(sizeof(IP_ADAPTER_INFO::AdapterName) == 260, "AdapterName holds 260 characters");
static_assert(sizeof(IP_ADAPTER_INFO::Description) == 132, "Description holds 132 characters");
static_assert(sizeof(IP_ADAPTER_INFO::Address) == 8, "Address holds 8 bytes");
static_assert(sizeof(IP_ADDR_STRING::IpAddress.String) == 16, "IpAddress holds 16 characters");
static_assert(sizeof(IP_ADDR_STRING::IpMask.String) == 16, "IpMask holds 16 characters");
static_assert(sizeof(IP_ADAPTER_INFO::Index) == 4 && sizeof(IP_ADAPTER_INFO::Type) == 4 &&
                  sizeof(IP_ADAPTER_INFO::DhcpEnabled) == 4 && sizeof(IP_ADAPTER_INFO::HaveWins) == 4,
              "number fields are 32 bits wide");
static_assert(sizeof(IP_PER_ADAPTER_INFO::AutoconfigEnabled) == 4 &&
                  sizeof(IP_PER_ADAPTER_INFO::AutoconfigActive) == 4,
              "autoconfiguration fields are 32 bits wide");

#if defined(_WIN32) && !defined(_WIN64)
// The 32-bit release build cannot be run here, so its record layout is
// checked against the published 32-bit offsets when it is compiled. Only the
// fields that the report reads are checked: they all lie before the two
// lease times, whose width follows time_t (32 bits in MinGW's default
// 32-bit build, 64 bits in Visual Studio's and in UCRT builds), and so does
// the total size of IP_ADAPTER_INFO. The report never uses that size: it
// follows the Next links that the system wrote.
static_assert(sizeof(IP_ADDR_STRING) == 40, "IP_ADDR_STRING is 40 bytes on 32-bit Windows");
static_assert(offsetof(IP_ADDR_STRING, Next) == 0 && offsetof(IP_ADDR_STRING, IpAddress) == 4 &&
                  offsetof(IP_ADDR_STRING, IpMask) == 20,
              "IP_ADDR_STRING field offsets on 32-bit Windows");
static_assert(offsetof(IP_ADAPTER_INFO, Next) == 0, "Next");
static_assert(offsetof(IP_ADAPTER_INFO, AdapterName) == 8, "AdapterName");
static_assert(offsetof(IP_ADAPTER_INFO, Description) == 268, "Description");
static_assert(offsetof(IP_ADAPTER_INFO, Address) == 404, "Address");
static_assert(offsetof(IP_ADAPTER_INFO, Index) == 412, "Index");
static_assert(offsetof(IP_ADAPTER_INFO, Type) == 416, "Type");
static_assert(offsetof(IP_ADAPTER_INFO, DhcpEnabled) == 420, "DhcpEnabled");
static_assert(offsetof(IP_ADAPTER_INFO, IpAddressList) == 428, "IpAddressList");
static_assert(offsetof(IP_ADAPTER_INFO, GatewayList) == 468, "GatewayList");
static_assert(offsetof(IP_ADAPTER_INFO, DhcpServer) == 508, "DhcpServer");
static_assert(offsetof(IP_ADAPTER_INFO, HaveWins) == 548, "HaveWins");
static_assert(offsetof(IP_ADAPTER_INFO, PrimaryWinsServer) == 552, "PrimaryWinsServer");
static_assert(offsetof(IP_ADAPTER_INFO, SecondaryWinsServer) == 592, "SecondaryWinsServer");
static_assert(offsetof(IP_ADAPTER_INFO, LeaseObtained) == 632 && offsetof(IP_ADAPTER_INFO, LeaseExpires) ==
                  632 + sizeof(IP_ADAPTER_INFO::LeaseObtained),
              "the lease times follow SecondaryWinsServer");
static_assert(offsetof(IP_PER_ADAPTER_INFO, AutoconfigEnabled) == 0, "AutoconfigEnabled");
static_assert(offsetof(IP_PER_ADAPTER_INFO, AutoconfigActive) == 4, "AutoconfigActive");
static_assert(offsetof(IP_PER_ADAPTER_INFO, DnsServerList) == 12, "DnsServerList");
#endif

#ifdef VARNHOLT_TIME_T_BITS
// A build made to check the records with a particular time_t width has it.
static_assert(sizeof(IP_ADAPTER_INFO::LeaseObtained) * 8 == VARNHOLT_TIME_T_BITS,
              "the lease times have the time_t width that this build asks for");
#endif

// Buffer arithmetic of every platform and time_t width: a query buffer is
// aligned for any record, and the chain entries that follow the records in
// it (sources/layout) start aligned.
static_assert(alignof(IP_ADAPTER_INFO) <= alignof(std::max_align_t) &&
                  alignof(IP_PER_ADAPTER_INFO) <= alignof(std::max_align_t),
              "query buffers are aligned for the records");
static_assert(sizeof(IP_ADAPTER_INFO) % alignof(IP_ADDR_STRING) == 0 &&
                  sizeof(IP_PER_ADAPTER_INFO) % alignof(IP_ADDR_STRING) == 0,
              "address entries after the records stay aligned");
