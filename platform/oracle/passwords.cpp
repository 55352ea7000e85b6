/*
 * Hashes and checks role and user passwords with PBKDF2-HMAC-SHA-256 from OpenSSL. hashPassword
 * draws a random salt and hex-encodes it. It then joins the scheme name, the iteration count, that
 * salt text and the hex digest with '$'. verifyPassword splits such a string and rejects any
 * malformed part. It then recomputes the digest from the stored count, the stored salt text and
 * the stored hash length, and compares it. Both sides feed PBKDF2 the hex text of the salt, not
 * its raw bytes.
 */
#include "platform/oracle/passwords.h"

#include "platform/oracle/engine.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace oracle::detail {

namespace {

// Checked once per SET ROLE or login; a cost a workstation pays without notice.
constexpr unsigned kIterations = 30000;
constexpr std::size_t kSaltBytes = 16;
// 32 derived bytes, stored as 64 hex digits.
constexpr std::size_t kHashBytes = 32;
constexpr std::string_view kScheme = "pbkdf2-sha256";

// Each byte becomes two lowercase digits, high nibble first: byte 0xA7 gives "a7", so n bytes give
// 2n characters.
std::string hex(const unsigned char* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::vector<unsigned char> pbkdf2(const std::string& password, std::string_view salt, unsigned iterations,
                                  std::size_t length) {
    std::vector<unsigned char> out(length);
    // PKCS5_PBKDF2_HMAC returns 1 on success; any other result becomes error 600 and no hash is
    // returned.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          static_cast<int>(iterations), EVP_sha256(), static_cast<int>(length), out.data()) != 1)
        throw Error(600, "internal error code, arguments: [PBKDF2 failed]");
    return out;
}

}  // namespace

std::string hashPassword(const std::string& password) {
    unsigned char salt[kSaltBytes];
    // RAND_bytes returns 1 only when it could fill the buffer; otherwise no hash is made.
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw Error(600, "internal error code, arguments: [no random bytes for a password salt]");
    std::string saltHex = hex(salt, sizeof salt);
    // The 32-character hex salt text, not the 16 raw bytes, is the PBKDF2 salt.
    std::vector<unsigned char> h = pbkdf2(password, saltHex, kIterations, kHashBytes);
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + saltHex + "$" + hex(h.data(), h.size());
}

bool verifyPassword(const std::string& password, const std::string& stored) {
    // pbkdf2-sha256$iterations$salt$hash
    std::string_view s = stored;
    std::size_t a = s.find('$'), b = s.find('$', a + 1), c = s.find('$', b + 1);
    if (a == std::string_view::npos || b == std::string_view::npos || c == std::string_view::npos) return false;
    if (s.substr(0, a) != kScheme) return false;
    unsigned long iterations = 0;
    std::string_view count = s.substr(a + 1, b - a - 1);
    auto r = std::from_chars(count.data(), count.data() + count.size(), iterations);
    // The count must be all digits and between 1 and 10,000,000, which bounds the work one stored
    // string can ask for.
    if (r.ec != std::errc() || r.ptr != count.data() + count.size() || iterations == 0 || iterations > 10000000)
        return false;
    std::string_view want = s.substr(c + 1);
    // The stored hash must be non-empty, of even length and at most 128 digits; its length decides
    // how much is derived, so 64 digits derive 32 bytes.
    if (want.empty() || want.size() % 2 != 0 || want.size() > 128) return false;
    std::vector<unsigned char> got = pbkdf2(password, s.substr(b + 1, c - b - 1), static_cast<unsigned>(iterations),
                                            want.size() / 2);
    std::string gotHex = hex(got.data(), got.size());
    // gotHex has exactly want.size() digits by construction; CRYPTO_memcmp takes the same time
    // wherever the texts differ.
    return CRYPTO_memcmp(gotHex.data(), want.data(), want.size()) == 0;
}

}  // namespace oracle::detail
