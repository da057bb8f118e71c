/*
 * Makes, checks and uses the Ed25519 update key pair through libsodium. ensureKeyPair keeps the
 * two key files only when the public key derived from the secret one matches the stored public
 * key, and otherwise writes a new pair; either way the public half then goes into a C++ header via
 * headerText and writeIfChanged. writeKeyHeader writes that header from 64 hex digits instead, and
 * signFile writes a detached signature beside a file as NAME.sig. Each entry point starts
 * libsodium before any key work.
 */
#include "signing.h"

#include <sodium.h>

#include <cstdio>
#include <vector>

#include "common/safe_file.h"

namespace server {
namespace {

bool initSodium(std::string& error) {
  if (sodium_init() < 0) {
    error = "libsodium cannot start";
    return false;
  }
  return true;
}

std::string headerText(const unsigned char* pk) {
  std::string text =
      "#pragma once\n"
      "// Written by the build: the public half of the key that signs updates.\n"
      "#include <cstdint>\n"
      "namespace update_key {\n"
      "inline constexpr uint8_t kPublicKey[32] = {";
  char byte[8];
  for (int i = 0; i < 32; ++i) {
    // Each byte becomes "0x%02x", with ", " before all but the first; the longest piece, ", 0xab",
    // is 6 characters plus the terminator, so byte[8] holds it.
    std::snprintf(byte, sizeof byte, "%s0x%02x", i ? ", " : "", pk[i]);
    text += byte;
  }
  text += "};\n}  // namespace update_key\n";
  return text;
}

bool writeIfChanged(const std::filesystem::path& path, const std::string& text, std::string& error) {
  auto old = common::readWholeFile(path, 1 << 16);
  if (old && std::string(old->begin(), old->end()) == text) return true;
  std::error_code ec;
  // A failure to make the folder is ignored here; it surfaces as the write below failing.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (!common::writeFileAtomically(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()})) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

bool ensureKeyPair(const std::filesystem::path& keyDir, const std::filesystem::path& header, std::string& error) {
  if (!initSodium(error)) return false;
  auto sk = common::readWholeFile(keyDir / kSecretKeyFile, 4096);
  auto pk = common::readWholeFile(keyDir / kPublicKeyFile, 4096);
  // A libsodium Ed25519 secret key is 64 bytes and a public key 32; files of any other size count
  // as no pair.
  bool valid = sk && pk && sk->size() == crypto_sign_SECRETKEYBYTES && pk->size() == crypto_sign_PUBLICKEYBYTES;
  if (valid) {
    unsigned char derived[crypto_sign_PUBLICKEYBYTES];
    // The secret key carries its public half, so deriving it and comparing catches two files from
    // different pairs.
    valid = crypto_sign_ed25519_sk_to_pk(derived, sk->data()) == 0 &&
            sodium_memcmp(derived, pk->data(), sizeof derived) == 0;
  }
  if (!valid) {
    std::error_code ec;
    std::filesystem::create_directories(keyDir, ec);
    std::vector<uint8_t> newPk(crypto_sign_PUBLICKEYBYTES), newSk(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(newPk.data(), newSk.data());
    // The secret key is written first; if the public write then fails, the files no longer match
    // and the next call makes a new pair.
    if (!common::writeFileAtomically(keyDir / kSecretKeyFile, newSk) ||
        !common::writeFileAtomically(keyDir / kPublicKeyFile, newPk)) {
      error = "cannot write the key pair into " + keyDir.string();
      return false;
    }
    std::filesystem::permissions(keyDir / kSecretKeyFile, std::filesystem::perms::owner_read |
                                 std::filesystem::perms::owner_write, ec);
    // The new public half replaces the one read, so the header gets the key just made.
    pk = std::move(newPk);
  }
  if (header.empty()) return true;
  return writeIfChanged(header, headerText(pk->data()), error);
}

bool writeKeyHeader(const std::string& publicKeyHex, const std::filesystem::path& header, std::string& error) {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  size_t length = 0;
  if (!initSodium(error)) return false;
  // The key must be exactly 64 characters, all hex, with nothing skipped, and decode to 32 bytes.
  if (publicKeyHex.size() != 2 * sizeof pk ||
      sodium_hex2bin(pk, sizeof pk, publicKeyHex.data(), publicKeyHex.size(), nullptr, &length, nullptr) != 0 ||
      length != sizeof pk) {
    error = "a public key is 64 hexadecimal digits";
    return false;
  }
  return writeIfChanged(header, headerText(pk), error);
}

bool signFile(const std::filesystem::path& file, const std::filesystem::path& secretKeyFile, std::string& error) {
  if (!initSodium(error)) return false;
  auto sk = common::readWholeFile(secretKeyFile, 4096);
  if (!sk || sk->size() != crypto_sign_SECRETKEYBYTES) {
    error = "no secret key in " + secretKeyFile.string();
    return false;
  }
  auto data = common::readWholeFile(file, size_t(1) << 30);
  if (!data) {
    error = "cannot read " + file.string();
    return false;
  }
  std::vector<uint8_t> signature(crypto_sign_BYTES);
  crypto_sign_detached(signature.data(), nullptr, data->data(), data->size(), sk->data());
  // The copy of the secret key is wiped once the signature is made.
  sodium_memzero(sk->data(), sk->size());
  std::filesystem::path sigPath = file;
  sigPath += ".sig";
  if (!common::writeFileAtomically(sigPath, signature)) {
    error = "cannot write " + sigPath.string();
    return false;
  }
  return true;
}

}  // namespace server
