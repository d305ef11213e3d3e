// The adapter source that the Start button reports from. The program links
// the system's source; test builds link one that fails on purpose.
#pragma once

#include "report/adapter_source.h"

varnholt::AdapterInfoSource& ReportSource();
