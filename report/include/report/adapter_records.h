// The adapter information records that the report reads.
//
// On Windows these are the platform's own IP Helper records. Elsewhere the
// same names, field order and field widths are declared here, so that every
// adapter source lays out exactly what the Windows API would deliver and the
// report code is the same on every platform. Of IP_ADAPTER_ADDRESSES and its
// entries, the fields up to the last one that the report reads are declared
// (with the platform's own socket addresses and UTF-16 text); the records of
// kinds the report never reads are named only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#else

#include <ctime>

#include <netinet/in.h>
#include <sys/socket.h>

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

// GetAdaptersAddresses: its flags, with the platform's names and values.
constexpr std::uint32_t GAA_FLAG_SKIP_UNICAST = 0x0001;
constexpr std::uint32_t GAA_FLAG_SKIP_ANYCAST = 0x0002;
constexpr std::uint32_t GAA_FLAG_SKIP_MULTICAST = 0x0004;
constexpr std::uint32_t GAA_FLAG_SKIP_DNS_SERVER = 0x0008;
constexpr std::uint32_t GAA_FLAG_INCLUDE_PREFIX = 0x0010;
constexpr std::uint32_t GAA_FLAG_SKIP_FRIENDLY_NAME = 0x0020;
constexpr std::uint32_t GAA_FLAG_INCLUDE_GATEWAYS = 0x0080;

// A socket address of the platform (sockaddr_in or sockaddr_in6) and its size.
struct SOCKET_ADDRESS {
    sockaddr* lpSockaddr;
    std::int32_t iSockaddrLength;
};

enum IP_PREFIX_ORIGIN : int {
    IpPrefixOriginOther = 0,
    IpPrefixOriginManual,
    IpPrefixOriginWellKnown,
    IpPrefixOriginDhcp,
    IpPrefixOriginRouterAdvertisement,
    IpPrefixOriginUnchanged = 16,
};

enum IP_SUFFIX_ORIGIN : int {
    IpSuffixOriginOther = 0,
    IpSuffixOriginManual,
    IpSuffixOriginWellKnown,
    IpSuffixOriginDhcp,
    IpSuffixOriginLinkLayerAddress,
    IpSuffixOriginRandom,
    IpSuffixOriginUnchanged = 16,
};

// The enumerations are int-sized as Windows' are; their fixed type lets a
// record hold any value that a system may write, named here or not.

// Where an address stands in duplicate address detection.
enum IP_DAD_STATE : int {
    IpDadStateInvalid = 0,
    IpDadStateTentative,
    IpDadStateDuplicate,
    IpDadStateDeprecated,
    IpDadStatePreferred,
};

// RFC 2863's ifOperStatus.
enum IF_OPER_STATUS : int {
    IfOperStatusUp = 1,
    IfOperStatusDown,
    IfOperStatusTesting,
    IfOperStatusUnknown,
    IfOperStatusDormant,
    IfOperStatusNotPresent,
    IfOperStatusLowerLayerDown,
};

// The first member of each of these records is, on Windows, a union with
// a 64-bit field; alignas(8) keeps that alignment.
struct alignas(8) IP_ADAPTER_UNICAST_ADDRESS {
    std::uint32_t Length;
    std::uint32_t Flags;
    IP_ADAPTER_UNICAST_ADDRESS* Next;
    SOCKET_ADDRESS Address;
    IP_PREFIX_ORIGIN PrefixOrigin;
    IP_SUFFIX_ORIGIN SuffixOrigin;
    IP_DAD_STATE DadState;
    std::uint32_t ValidLifetime;
    std::uint32_t PreferredLifetime;
    std::uint32_t LeaseLifetime;
    std::uint8_t OnLinkPrefixLength;
};

struct alignas(8) IP_ADAPTER_GATEWAY_ADDRESS {
    std::uint32_t Length;
    std::uint32_t Reserved;
    IP_ADAPTER_GATEWAY_ADDRESS* Next;
    SOCKET_ADDRESS Address;
};

struct alignas(8) IP_ADAPTER_DNS_SERVER_ADDRESS {
    std::uint32_t Length;
    std::uint32_t Reserved;
    IP_ADAPTER_DNS_SERVER_ADDRESS* Next;
    SOCKET_ADDRESS Address;
};

// Records that the report never reads.
struct IP_ADAPTER_ANYCAST_ADDRESS;
struct IP_ADAPTER_MULTICAST_ADDRESS;
struct IP_ADAPTER_PREFIX;
struct IP_ADAPTER_WINS_SERVER_ADDRESS;

// Windows' record goes on after FirstGatewayAddress (metrics, LUID, DHCP
// servers, ...); the report reads nothing of that.
struct alignas(8) IP_ADAPTER_ADDRESSES {
    std::uint32_t Length;
    std::uint32_t IfIndex;
    IP_ADAPTER_ADDRESSES* Next;
    char* AdapterName;
    IP_ADAPTER_UNICAST_ADDRESS* FirstUnicastAddress;
    IP_ADAPTER_ANYCAST_ADDRESS* FirstAnycastAddress;
    IP_ADAPTER_MULTICAST_ADDRESS* FirstMulticastAddress;
    IP_ADAPTER_DNS_SERVER_ADDRESS* FirstDnsServerAddress;
    char16_t* DnsSuffix;  // UTF-16, as Windows' WCHAR text
    char16_t* Description;
    char16_t* FriendlyName;
    std::uint8_t PhysicalAddress[MAX_ADAPTER_ADDRESS_LENGTH];
    std::uint32_t PhysicalAddressLength;
    std::uint32_t Flags;
    std::uint32_t Mtu;
    std::uint32_t IfType;
    IF_OPER_STATUS OperStatus;
    std::uint32_t Ipv6IfIndex;
    std::uint32_t ZoneIndices[16];
    IP_ADAPTER_PREFIX* FirstPrefix;
    std::uint64_t TransmitLinkSpeed;
    std::uint64_t ReceiveLinkSpeed;
    IP_ADAPTER_WINS_SERVER_ADDRESS* FirstWinsServerAddress;
    IP_ADAPTER_GATEWAY_ADDRESS* FirstGatewayAddress;
};

#endif

// The link speed of IP_ADAPTER_ADDRESSES that stands for "not known".
constexpr std::uint64_t kUnknownLinkSpeed = UINT64_MAX;

// The value of an enumeration field as the record holds it, which may be
// one that the enumeration does not name (a newer system's): read as the
// bytes it is, never as a value of the enumeration type.
template <typename Enumeration>
std::int32_t EnumerationValue(const Enumeration& field) {
    static_assert(sizeof(Enumeration) == sizeof(std::int32_t), "enumeration fields are 32 bits wide");
    std::int32_t value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// One character of the records' wide text (DnsSuffix, Description, ...):
// a UTF-16 code unit on every platform.
using AdapterWideChar = std::remove_pointer_t<decltype(IP_ADAPTER_ADDRESSES::DnsSuffix)>;
static_assert(sizeof(AdapterWideChar) == 2, "wide text is UTF-16");
static_assert(sizeof(IP_ADAPTER_ADDRESSES::Mtu) == 4 && sizeof(IP_ADAPTER_ADDRESSES::IfIndex) == 4 &&
                  sizeof(IP_ADAPTER_ADDRESSES::OperStatus) == 4 &&
                  sizeof(IP_ADAPTER_UNICAST_ADDRESS::DadState) == 4,
              "number fields are 32 bits wide");
static_assert(sizeof(IP_ADAPTER_ADDRESSES::TransmitLinkSpeed) == 8, "link speeds are 64 bits wide");
static_assert(sizeof(IP_ADAPTER_UNICAST_ADDRESS::OnLinkPrefixLength) == 1, "the prefix length is one byte");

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

// IP_ADAPTER_ADDRESSES and the entries that the report reads, as 32-bit
// Windows lays them out: 4-byte pointers, 64-bit fields aligned to 8.
static_assert(sizeof(SOCKET_ADDRESS) == 8 && offsetof(SOCKET_ADDRESS, iSockaddrLength) == 4,
              "SOCKET_ADDRESS on 32-bit Windows");
static_assert(sizeof(sockaddr_in6) == 28 && offsetof(sockaddr_in6, sin6_addr) == 8,
              "sockaddr_in6 on 32-bit Windows");
static_assert(offsetof(IP_ADAPTER_ADDRESSES, IfIndex) == 4, "IfIndex");
static_assert(offsetof(IP_ADAPTER_ADDRESSES, Next) == 8, "Next");
static_assert(offsetof(IP_ADAPTER_ADDRESSES, FirstUnicastAddress) == 16, "FirstUnicastAddress");
static_assert(offsetof(IP_ADAPTER_ADDRESSES, FirstDnsServerAddress) == 28, "FirstDnsServerAddress");
static_assert(offsetof(IP_ADAPTER_ADDRESSES, DnsSuffix) == 32, "DnsSuffix");
static_assert(offsetof(IP_ADAPTER_ADDRESSES, Mtu) == 60, "Mtu");
static_assert(offsetof(IP_ADAPTER_ADDRESSES, OperStatus) == 68, "OperStatus");
static_assert(offsetof(IP_ADAPTER_ADDRESSES, TransmitLinkSpeed) == 144, "TransmitLinkSpeed");
static_assert(offsetof(IP_ADAPTER_ADDRESSES, FirstGatewayAddress) == 164, "FirstGatewayAddress");
static_assert(offsetof(IP_ADAPTER_UNICAST_ADDRESS, Next) == 8 && offsetof(IP_ADAPTER_UNICAST_ADDRESS, Address) == 12,
              "IP_ADAPTER_UNICAST_ADDRESS Next and Address");
static_assert(offsetof(IP_ADAPTER_UNICAST_ADDRESS, DadState) == 28, "DadState");
static_assert(offsetof(IP_ADAPTER_UNICAST_ADDRESS, OnLinkPrefixLength) == 44, "OnLinkPrefixLength");
static_assert(offsetof(IP_ADAPTER_GATEWAY_ADDRESS, Next) == 8 && offsetof(IP_ADAPTER_GATEWAY_ADDRESS, Address) == 12,
              "IP_ADAPTER_GATEWAY_ADDRESS Next and Address");
static_assert(offsetof(IP_ADAPTER_DNS_SERVER_ADDRESS, Next) == 8 &&
                  offsetof(IP_ADAPTER_DNS_SERVER_ADDRESS, Address) == 12,
              "IP_ADAPTER_DNS_SERVER_ADDRESS Next and Address");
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
                  alignof(IP_PER_ADAPTER_INFO) <= alignof(std::max_align_t) &&
                  alignof(IP_ADAPTER_ADDRESSES) <= alignof(std::max_align_t),
              "query buffers are aligned for the records");
static_assert(sizeof(IP_ADAPTER_INFO) % alignof(IP_ADDR_STRING) == 0 &&
                  sizeof(IP_PER_ADAPTER_INFO) % alignof(IP_ADDR_STRING) == 0,
              "address entries after the records stay aligned");
