#pragma once
// The data-protection services whole: the data cipher, the digest and the self-test,
// for the commands that use them together.
#include "runtime/cipher_data.h"
#include "runtime/data_digest.h"
#include "runtime/self_test.h"
