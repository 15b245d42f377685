#pragma once
// The cryptographic library's self-test, as the commands ask for it.

namespace lanxiu {

// Whether the cryptographic library gives the known answers of its primitives (checked
// once per process). Every command asks this first and reports a failure as its own
// outcome. The data cipher, the digest and the stream never give bytes from a library
// that failed: they throw crypto::LibraryFault (runtime/crypto_core.h), which the file
// flow reports as the failed self-test, as it reports any other failure of the library.
[[nodiscard]] bool CryptoSelfTestPasses();

// Tests only: from now on the known-answer checks count as failed (or, with false, as
// they really came out).
void SimulateSelfTestFailure(bool failing);

}  // namespace lanxiu
