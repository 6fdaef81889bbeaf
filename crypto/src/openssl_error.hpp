#pragma once

#include <string>

#include "crypto.hpp"

namespace crypto {

// Empties the calling thread's OpenSSL error queue and returns its oldest entry as text ("" when
// the queue was empty), so that no failure leaks into the next operation on this thread.
std::string take_openssl_error();

// A CryptoError of `kind` carrying the OpenSSL error that caused it.
CryptoError openssl_failure(CryptoErrorKind kind);

}  // namespace crypto
