#include "platform/oracle/passwords.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

namespace oracle::detail {

namespace {

// FIPS 180-4 SHA-256.
class Sha256 {
public:
    Sha256() { reset(); }
    void reset() {
        h_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        len_ = 0;
        used_ = 0;
    }
    void update(const std::uint8_t* p, std::size_t n) {
        len_ += n;
        while (n > 0) {
            std::size_t take = std::min(n, 64 - used_);
            std::memcpy(buf_ + used_, p, take);
            used_ += take;
            p += take;
            n -= take;
            if (used_ == 64) {
                block(buf_);
                used_ = 0;
            }
        }
    }
    std::array<std::uint8_t, 32> finish() {
        std::uint64_t bits = len_ * 8;
        std::uint8_t pad = 0x80;
        update(&pad, 1);
        std::uint8_t zero = 0;
        while (used_ != 56) update(&zero, 1);
        std::uint8_t lenBytes[8];
        for (int i = 0; i < 8; ++i) lenBytes[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        update(lenBytes, 8);
        std::array<std::uint8_t, 32> out;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
        return out;
    }

private:
    static std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    void block(const std::uint8_t* p) {
        static const std::uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = (std::uint32_t(p[4 * i]) << 24) | (std::uint32_t(p[4 * i + 1]) << 16) |
                   (std::uint32_t(p[4 * i + 2]) << 8) | std::uint32_t(p[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
        for (int i = 0; i < 64; ++i) {
            std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            std::uint32_t ch = (e & f) ^ (~e & g);
            std::uint32_t t1 = h + s1 + ch + k[i] + w[i];
            std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            std::uint32_t mj = (a & b) ^ (a & c) ^ (b & c);
            std::uint32_t t2 = s0 + mj;
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h_[0] += a;
        h_[1] += b;
        h_[2] += c;
        h_[3] += d;
        h_[4] += e;
        h_[5] += f;
        h_[6] += g;
        h_[7] += h;
    }
    std::array<std::uint32_t, 8> h_;
    std::uint64_t len_;
    std::uint8_t buf_[64];
    std::size_t used_;
};

using Digest = std::array<std::uint8_t, 32>;

// HMAC-SHA-256 with the key's inner and outer pads prepared once.
class Hmac {
public:
    explicit Hmac(const std::string& key) {
        std::uint8_t k[64] = {};
        if (key.size() > 64) {
            Sha256 s;
            s.update(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
            Digest d = s.finish();
            std::memcpy(k, d.data(), 32);
        } else {
            std::memcpy(k, key.data(), key.size());
        }
        std::uint8_t ipad[64], opad[64];
        for (int i = 0; i < 64; ++i) {
            ipad[i] = k[i] ^ 0x36;
            opad[i] = k[i] ^ 0x5c;
        }
        inner_.update(ipad, 64);
        outer_.update(opad, 64);
    }
    Digest mac(const std::uint8_t* p, std::size_t n) const {
        Sha256 in = inner_;
        in.update(p, n);
        Digest d = in.finish();
        Sha256 out = outer_;
        out.update(d.data(), d.size());
        return out.finish();
    }

private:
    Sha256 inner_, outer_;
};

std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::string pbkdf2(const std::string& password, const std::string& salt, unsigned iterations, std::size_t length) {
    Hmac h(password);
    std::string out;
    for (std::uint32_t blockNo = 1; out.size() < length; ++blockNo) {
        std::string s = salt;
        for (int i = 3; i >= 0; --i) s += static_cast<char>((blockNo >> (8 * i)) & 0xff);
        Digest u = h.mac(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
        Digest t = u;
        for (unsigned i = 1; i < iterations; ++i) {
            u = h.mac(u.data(), u.size());
            for (int j = 0; j < 32; ++j) t[j] ^= u[j];
        }
        out.append(reinterpret_cast<const char*>(t.data()), std::min<std::size_t>(32, length - out.size()));
    }
    return out;
}

// Checked once per SET ROLE or login; a cost a workstation pays without notice.
constexpr unsigned kIterations = 30000;

}  // namespace

std::string sha256Hex(const std::string& data) {
    Sha256 s;
    s.update(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    Digest d = s.finish();
    return hex(d.data(), d.size());
}

std::string pbkdf2Sha256Hex(const std::string& password, const std::string& salt, unsigned iterations,
                            std::size_t length) {
    std::string k = pbkdf2(password, salt, iterations, length);
    return hex(reinterpret_cast<const std::uint8_t*>(k.data()), k.size());
}

std::string hashPassword(const std::string& password) {
    std::string salt(16, '\0');
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    if (!urandom.read(salt.data(), static_cast<std::streamsize>(salt.size()))) {
        std::random_device rd;
        for (char& c : salt) c = static_cast<char>(rd());
    }
    std::string saltHex = hex(reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size());
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + saltHex + "$" +
           pbkdf2Sha256Hex(password, saltHex, kIterations, 32);
}

bool verifyPassword(const std::string& password, const std::string& stored) {
    // pbkdf2-sha256$iterations$salt$hash
    std::size_t a = stored.find('$'), b = stored.find('$', a + 1), c = stored.find('$', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) return false;
    if (stored.substr(0, a) != "pbkdf2-sha256") return false;
    unsigned long iterations = std::stoul(stored.substr(a + 1, b - a - 1));
    if (iterations == 0 || iterations > 10000000) return false;
    std::string salt = stored.substr(b + 1, c - b - 1);
    std::string want = stored.substr(c + 1);
    std::string got = pbkdf2Sha256Hex(password, salt, static_cast<unsigned>(iterations), want.size() / 2);
    // constant-time comparison
    if (got.size() != want.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < got.size(); ++i) diff |= static_cast<unsigned char>(got[i] ^ want[i]);
    return diff == 0;
}

}  // namespace oracle::detail
