#include "view/answers.h"

#include "view/texts.h"
#include "view/validator.h"

const char* const kContentSecurityPolicy =
    "default-src 'self' data: blob:; script-src 'self' 'unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

namespace {

// On every answer, errors included.
void addSecurityHeaders(HttpAnswer& answer)
{
    answer.headers.emplace_back("Content-Security-Policy", kContentSecurityPolicy);
    answer.headers.emplace_back("X-Content-Type-Options", "nosniff");
    answer.headers.emplace_back("Referrer-Policy", "no-referrer");
}

}  // namespace

std::string HttpAnswer::header(std::string_view name) const
{
    for (const auto& [field, value] : headers) {
        if (field == name) {
            return value;
        }
    }
    return std::string();
}

HttpAnswer textAnswer(unsigned status, std::string_view text, bool head,
                      std::vector<std::pair<std::string, std::string>> extra)
{
    HttpAnswer answer;
    answer.status = status;
    std::string body(text);
    body += '\n';
    answer.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    answer.headers.emplace_back("Content-Length", std::to_string(body.size()));
    answer.headers.emplace_back("Cache-Control", kNeverKept);
    addSecurityHeaders(answer);
    for (auto& header : extra) {
        answer.headers.push_back(std::move(header));
    }
    if (!head) {
        answer.body = std::move(body);
    }
    return answer;
}

HttpAnswer fileAnswer(std::string content, const char* type, const std::string& tag,
                      const char* caching, std::string_view ifNoneMatch, bool head)
{
    HttpAnswer answer;
    answer.headers.emplace_back("Content-Type", type);
    answer.headers.emplace_back("ETag", tag);
    answer.headers.emplace_back("Cache-Control", caching);
    addSecurityHeaders(answer);
    if (matchesValidator(ifNoneMatch, tag)) {
        answer.status = 304;
        return answer;
    }
    answer.headers.emplace_back("Content-Length", std::to_string(content.size()));
    if (!head) {
        answer.body = std::move(content);
    }
    return answer;
}

HttpAnswer jsonAnswer(const std::string& json, bool head)
{
    HttpAnswer answer;
    answer.headers.emplace_back("Content-Type", "application/json");
    answer.headers.emplace_back("Content-Length", std::to_string(json.size()));
    answer.headers.emplace_back("Cache-Control", kNeverKept);
    addSecurityHeaders(answer);
    if (!head) {
        answer.body = json;
    }
    return answer;
}

HttpAnswer outOfResourcesAnswer(bool head)
{
    return textAnswer(503, texts::kOutOfResources, head, {{"Retry-After", "1"}});
}
