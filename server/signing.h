#pragma once
// The update key pair: made once, kept in a folder, its public half written
// into a header the game is built with; files are signed with detached
// Ed25519 signatures stored beside them as NAME.sig.
#include <filesystem>
#include <string>

namespace server {

inline constexpr const char* kSecretKeyFile = "update_key.secret";
inline constexpr const char* kPublicKeyFile = "update_key.public";

// Keeps an existing valid pair; otherwise makes a new one. Then writes the
// header when given (left untouched when its text is already the same).
bool ensureKeyPair(const std::filesystem::path& keyDir, const std::filesystem::path& header, std::string& error);

// Writes the header for a public key given as 64 hex digits.
bool writeKeyHeader(const std::string& publicKeyHex, const std::filesystem::path& header, std::string& error);

// Writes file + ".sig" with the secret key read from secretKeyFile.
bool signFile(const std::filesystem::path& file, const std::filesystem::path& secretKeyFile, std::string& error);

}  // namespace server
