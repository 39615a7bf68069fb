#include "view/validator.h"

#include "view/encodings.h"
#include "view/sha256.h"

std::string validatorOf(std::string_view content)
{
    const Sha256Digest digest = sha256(content);
    return '"' + base64Url(digest.data(), digest.size()) + '"';
}

bool matchesValidator(std::string_view header, std::string_view tag)
{
    constexpr std::string_view kBlanks = " \t";
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        std::string_view candidate = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const std::size_t first = candidate.find_first_not_of(kBlanks);
        if (first == std::string_view::npos) {
            continue;
        }
        candidate = candidate.substr(first, candidate.find_last_not_of(kBlanks) - first + 1);
        if (candidate.substr(0, 2) == "W/") {
            candidate.remove_prefix(2);
        }
        if (candidate == "*" || candidate == tag) {
            return true;
        }
    }
    return false;
}
