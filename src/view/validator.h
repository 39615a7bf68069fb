#pragma once

#include <string>
#include <string_view>

// A strong validator (ETag) made from the content itself: a new run that
// writes a scene of the same size in the same clock tick still gets a new
// one. The SHA-256 digest in base64url, in quotes.
std::string validatorOf(std::string_view content);

// Whether an If-None-Match header names tag (or "*"), weak or not.
bool matchesValidator(std::string_view header, std::string_view tag);
