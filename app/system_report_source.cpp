/*
 * Creates the system's source on the first call, then shares it.
 */
#include "app/report_source.h"

#include "iphelper/system_source.h"

varnholt::AdapterInfoSource& ReportSource() {
    static const auto source = varnholt::MakeSystemAdapterSource();
    return *source;
}
