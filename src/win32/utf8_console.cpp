/*
 * Switches a console to UTF-8, keeping the old code page in a global, since the atexit handler
 * that restores it takes no argument.
 */
#include "win32/utf8_console.h"

#include <windows.h>

#include <cstdlib>

namespace kest::win32 {

namespace {
UINT console_code_page = 0;

void RestoreConsole() { SetConsoleOutputCP(console_code_page); }
}  // namespace

void Utf8Console() {
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_CHAR) return;
    console_code_page = GetConsoleOutputCP();
    // No handler is registered when nothing was changed.
    if (console_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsole);
}

}  // namespace kest::win32
