#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// SHA-256 (FIPS 180-4): the digest that makes the validator of a file's
// content, and under which two host names are compared.
using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
public:
    Sha256();
    void update(const unsigned char* bytes, std::size_t length);
    void update(std::string_view text)
    {
        update(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    // The digest of everything given; the object is spent.
    Sha256Digest finish();

private:
    void compress(const unsigned char* block);

    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> block_{};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;  // bytes given so far
};

Sha256Digest sha256(std::string_view text);
