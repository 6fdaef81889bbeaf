#pragma once

// Owning handles for the OpenSSL objects the package uses.

#include <openssl/bio.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "c_handle.hpp"

namespace crypto {

using PkeyPtr = vq::CHandle<EVP_PKEY, EVP_PKEY_free>;
using PkeyCtxPtr = vq::CHandle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using CipherCtxPtr = vq::CHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using BioPtr = vq::CHandle<BIO, BIO_free_all>;
using DecoderCtxPtr = vq::CHandle<OSSL_DECODER_CTX, OSSL_DECODER_CTX_free>;
using Pkcs8InfoPtr = vq::CHandle<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;

}  // namespace crypto
