// Placeholder until the netlink source lands.
#include "iphelper/system_source.h"

namespace varnholt {
namespace {
class UnsupportedSource : public AdapterInfoSource {
public:
    // Neither the buffer nor the length is touched. AdapterWalk::QueryAdapters takes this code for
    // a failure that more room cannot cure, so it throws at once, with the text of ErrorText in
    // its message.
    std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO*, std::uint32_t*) override { return kResultNotSupported; }
    std::uint32_t GetPerAdapterInfo(std::uint32_t, IP_PER_ADAPTER_INFO*, std::uint32_t*) override {
        return kResultNotSupported;
    }
    std::string ErrorText(std::uint32_t) override { return "not supported yet"; }
};
}  // namespace
std::unique_ptr<AdapterInfoSource> MakeSystemAdapterSource() { return std::make_unique<UnsupportedSource>(); }
}  // namespace varnholt
