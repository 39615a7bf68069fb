#pragma once

#include <cstddef>
#include <string>

// Bytes as text for addresses and headers, without padding: base32 in
// lower case (RFC 4648's alphabet a-z2-7), which a host name keeps whatever
// case a browser gives it; base64url (RFC 4648 section 5), which a quoted
// validator keeps as it is.
std::string base32Lower(const unsigned char* bytes, std::size_t length);
std::string base64Url(const unsigned char* bytes, std::size_t length);
