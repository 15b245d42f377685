#pragma once
// GBK bytes of a UTF-8 literal, so that tables of GBK texts stay readable. The Linux
// tests take them from our own encoder, the Windows tests from Windows' code page 936;
// code_page_table.h holds both to the same bytes.
#include <string_view>

#include "runtime/types.h"

namespace lanxiu::test {

Text G(std::string_view utf8);

}  // namespace lanxiu::test
