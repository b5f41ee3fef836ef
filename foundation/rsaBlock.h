// The RSA blocks of the signed server API: PKCS #1 v1.5 padding with a
// 1024-bit key, so every block is exactly kRsaBlockSize bytes. A key of any
// other size is refused. The program holds the public key; the private-key
// side is the catalogue server's (and the tests', which pack replies).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr std::size_t kRsaBlockSize = 128;
constexpr int kRsaKeyBits = 1024;

// Encrypts `data` (at most 117 bytes) with the PEM public key
// (SubjectPublicKeyInfo) into `block`.
bool RsaPublicEncryptBlock(std::string_view key_pem, std::string_view data, std::string& block);

// Recovers the data of a block made with the matching private key. `out`
// must hold at least the key's size; `length` holds its size on entry and the
// data length on return.
bool RsaPublicDecryptBlock(std::string_view key_pem, const unsigned char* block, unsigned char* out,
                           std::size_t* length);

// With the PEM private key: a block the public key opens (type-1 padding of
// the raw bytes, no digest), and the data of a block made with the public key.
// `data` and `block` may be the same string.
bool RsaPrivateSignBlock(std::string_view key_pem, std::string_view data, std::string& block);
bool RsaPrivateDecryptBlock(std::string_view key_pem, std::string_view block, std::string& data);
