#pragma once

#include <string>
#include <string_view>

// The secret of one start: 256 bits from the system's random source, in
// lower-case base32 (52 letters and digits), which names the host of the
// page's address: http://SECRET.localhost:PORT/. Browsers send *.localhost
// to the loopback without asking any name server, and keep what they cache
// and store per host, so nothing of another start, port or server stands in
// for it.
constexpr std::size_t kSecretBytes = 32;

// Draws a fresh secret: 0, or the system's reason as an errno value.
int drawSecret(std::string& secret);

// The value of the Host header every request must carry, and the address.
std::string privateHost(const std::string& secret, unsigned port);
std::string pageAddress(const std::string& secret, unsigned port);

// Whether a Host header names the private host, ASCII letters in either
// case, in a time that tells nothing of how much of it matched nor of its
// length.
bool namesPrivateHost(std::string_view given, std::string_view host);
