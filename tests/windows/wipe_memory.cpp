// The program wipes secrets through the OpenSSL layer, which this build lacks; the
// terminal's test program wipes through Windows instead.
#define NOMINMAX
#include <windows.h>

#include "runtime/secret.h"

void lanxiu::WipeMemory(void* data, std::size_t size) { ::SecureZeroMemory(data, size); }
