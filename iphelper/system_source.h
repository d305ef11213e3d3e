// The adapter source of the platform the program runs on.
#pragma once

#include <memory>

#include "report/adapter_source.h"

namespace varnholt {

std::unique_ptr<AdapterInfoSource> MakeSystemAdapterSource();

}  // namespace varnholt
