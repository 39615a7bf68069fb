#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One answer of the server, whatever it answers: its status, its headers in
// order, and the body as sent (none for HEAD, 304 and the like, whose
// Content-Length still says what a GET would get).
struct HttpAnswer {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The connection is closed once the answer is sent.
    bool close = false;

    // The value of a header, empty when the answer has none.
    std::string header(std::string_view name) const;
};

// Nothing but this machine: the page may load only from its own address,
// and no other page may frame it. X_ITE needs eval (it loads its WOFF2 font
// decoder with new Function) and inline styles; no script of the page is
// inline.
extern const char* const kContentSecurityPolicy;

// How long a browser may keep what it got: the page and X_ITE are checked
// again each time (every start has an address of its own, so nothing kept
// for one start serves the next); the scene, its status and every refusal
// are never kept.
constexpr const char* kCheckAgain = "no-cache";
constexpr const char* kNeverKept = "no-store";

// A refusal, or any short text: the text and a line end, as text/plain, in
// UTF-8, with the security headers, never kept; extra headers after them.
HttpAnswer textAnswer(unsigned status, std::string_view text, bool head,
                      std::vector<std::pair<std::string, std::string>> extra = {});

// A file's content with its type and validator: 304 without a body when
// ifNoneMatch names the validator.
HttpAnswer fileAnswer(std::string content, const char* type, const std::string& tag,
                      const char* caching, std::string_view ifNoneMatch, bool head);

// A small JSON document, never kept.
HttpAnswer jsonAnswer(const std::string& json, bool head);

// The system had no descriptor or memory left for the answer: the page
// keeps what it shows and asks again a second later.
HttpAnswer outOfResourcesAnswer(bool head);
