// The digest behind every validator and the host comparison, and the two
// encodings of bytes as text: the published test vectors, and a digest fed
// in pieces of every size equal to the digest of the whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/encodings.h"
#include "view/sha256.h"

namespace {

std::string hex(const Sha256Digest& digest)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::string base32Of(const std::string& text)
{
    return base32Lower(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string base64UrlOf(const std::string& text)
{
    return base64Url(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

TEST(Sha256, GivesTheDigestsOfFips180Examples)
{
    const struct {
        std::string message;
        const char* digest;
    } rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 448 bits: the padding needs a block of its own.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55, 56 and 64 bytes: the length's place at the end of a block.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(hex(sha256(row.message)), row.digest) << row.message.size() << " bytes";
    }
}

TEST(Sha256, GivesTheSameDigestWhateverPiecesTheTextComesIn)
{
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += static_cast<char>(i * 7 + 3);
    }
    const Sha256Digest whole = sha256(text);
    for (std::size_t piece = 1; piece <= 130; ++piece) {
        Sha256 hash;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            hash.update(std::string_view(text).substr(at, piece));
        }
        EXPECT_EQ(hex(hash.finish()), hex(whole)) << "pieces of " << piece;
    }
}

TEST(Encodings, GiveRfc4648sExamplesUnpadded)
{
    const struct {
        const char* bytes;
        const char* base32;
        const char* base64Url;
    } rows[] = {
        {"", "", ""},
        {"f", "my", "Zg"},
        {"fo", "mzxq", "Zm8"},
        {"foo", "mzxw6", "Zm9v"},
        {"foob", "mzxw6yq", "Zm9vYg"},
        {"fooba", "mzxw6ytb", "Zm9vYmE"},
        {"foobar", "mzxw6ytboi", "Zm9vYmFy"},
        // The two letters where base64url differs from base64 ("+/8").
        {"\xFB\xFF", "7p7q", "-_8"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(base32Of(row.bytes), row.base32) << row.bytes;
        EXPECT_EQ(base64UrlOf(row.bytes), row.base64Url) << row.bytes;
    }
}

}  // namespace
