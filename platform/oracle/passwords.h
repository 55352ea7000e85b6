#pragma once
// Salted password hashes of roles and users (PBKDF2-HMAC-SHA-256). Passwords are never stored.

#include <string>

namespace oracle::detail {

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& password, const std::string& stored);

// Exposed for tests against published vectors.
std::string sha256Hex(const std::string& data);
std::string pbkdf2Sha256Hex(const std::string& password, const std::string& salt, unsigned iterations,
                            std::size_t length);

}  // namespace oracle::detail
