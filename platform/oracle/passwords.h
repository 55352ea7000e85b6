#pragma once
// Salted password hashes of roles and users: PBKDF2-HMAC-SHA-256 and random salts from OpenSSL.
// Passwords are never stored.

#include <string>

namespace oracle::detail {

// "pbkdf2-sha256$<iterations>$<salt>$<hash hex>"; the salt is 16 random bytes written in hex, and
// that text is what PBKDF2 takes as its salt (as hashes stored by earlier versions were made).
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& password, const std::string& stored);

}  // namespace oracle::detail
