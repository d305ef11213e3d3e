// The program's body, shared by the entry functions of every platform.
#pragma once

namespace varnholt {
class AdapterInfoSource;
}

// Creates the main form, whose Start button reports from `source`, runs the
// message loop and shows any failure that escapes them. Always returns 0.
int RunVarnholt(varnholt::AdapterInfoSource& source);
