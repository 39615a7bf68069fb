#include "view/secret.h"

#include <array>

#include "system/random_bytes.h"
#include "view/encodings.h"
#include "view/sha256.h"

int drawSecret(std::string& secret)
{
    std::array<unsigned char, kSecretBytes> bytes{};
    const int error = randomBytes(bytes.data(), bytes.size());
    if (error != 0) {
        return error;
    }
    secret = base32Lower(bytes.data(), bytes.size());
    bytes.fill(0);
    return 0;
}

std::string privateHost(const std::string& secret, unsigned port)
{
    return secret + ".localhost:" + std::to_string(port);
}

std::string pageAddress(const std::string& secret, unsigned port)
{
    return "http://" + privateHost(secret, port) + "/";
}

bool namesPrivateHost(std::string_view given, std::string_view host)
{
    // Lower case without a branch on any letter: each upper-case ASCII
    // letter gains the bit 0x20, every other byte stays.
    std::string lowered(given);
    for (char& c : lowered) {
        const auto byte = static_cast<unsigned>(static_cast<unsigned char>(c));
        const unsigned upper = ((byte - 'A') < 26U) ? 1U : 0U;
        c = static_cast<char>(byte | (upper << 5));
    }
    // Compared through their digests: equal digests, equal names; the
    // comparison takes as long whatever the two names are.
    const Sha256Digest a = sha256(lowered);
    const Sha256Digest b = sha256(host);
    unsigned difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned>(a[i] ^ b[i]);
    }
    return difference == 0;
}
