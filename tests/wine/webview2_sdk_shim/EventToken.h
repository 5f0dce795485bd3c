// Microsoft's WebView2.h includes "EventToken.h"; mingw-w64 ships that
// header as eventtoken.h, which a case-sensitive file system does not find
// under the other name. Only the test that compiles Microsoft's header
// (win32_webview2_abi_test) has this folder on its include path.
#pragma once
#include <eventtoken.h>
