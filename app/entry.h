// The program's body, shared by the entry functions of every platform.
#pragma once

// Creates the main form, runs the message loop and shows any failure that
// escapes them. Always returns 0.
int RunVarnholt();
