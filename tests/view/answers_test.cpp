// The headers of every kind of answer: the security headers always, the
// caching each kind allows, and lengths that say what a GET gets.
#include <gtest/gtest.h>

#include <string>

#include "view/answers.h"
#include "view/validator.h"

namespace {

void expectSecurityHeaders(const HttpAnswer& answer, const std::string& what)
{
    EXPECT_EQ(answer.header("Content-Security-Policy"),
              "default-src 'self' data: blob:; script-src 'self' 'unsafe-eval'; "
              "style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'none'; "
              "form-action 'none'; frame-ancestors 'none'")
        << what;
    EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff") << what;
    EXPECT_EQ(answer.header("Referrer-Policy"), "no-referrer") << what;
}

TEST(Answers, RefusalsAreShortTextsNeverKeptWithTheSecurityHeaders)
{
    for (const bool head : {false, true}) {
        const HttpAnswer answer =
            textAnswer(405, "M\xC3\xA9thode non permise", head, {{"Allow", "GET, HEAD"}});
        const std::string what = head ? "HEAD" : "GET";
        EXPECT_EQ(answer.status, 405U);
        expectSecurityHeaders(answer, what);
        EXPECT_EQ(answer.header("Cache-Control"), "no-store") << what;
        EXPECT_EQ(answer.header("Content-Type"), "text/plain; charset=utf-8") << what;
        EXPECT_EQ(answer.header("Allow"), "GET, HEAD") << what;
        EXPECT_EQ(answer.header("Content-Length"), "21") << what;
        EXPECT_EQ(answer.body, head ? "" : "M\xC3\xA9thode non permise\n") << what;
    }
    const HttpAnswer busy = outOfResourcesAnswer(false);
    EXPECT_EQ(busy.status, 503U);
    EXPECT_EQ(busy.header("Retry-After"), "1");
    EXPECT_EQ(busy.header("Cache-Control"), "no-store");
    expectSecurityHeaders(busy, "503");
}

TEST(Answers, FilesCarryTheirTypeValidatorAndCachingAndAre304WhenTheBrowserHasThem)
{
    const std::string content = "#VRML V2.0 utf8\r\n";
    const std::string tag = validatorOf(content);
    const struct {
        const char* what;
        const char* ifNoneMatch;
        bool head;
        unsigned status;
        const char* length;
        std::string body;
    } rows[] = {
        {"GET", "", false, 200, "17", content},
        {"HEAD", "", true, 200, "17", ""},
        {"another tag", "\"other\"", false, 200, "17", content},
        {"its tag", tag.c_str(), false, 304, "", ""},
        {"its tag, HEAD", tag.c_str(), true, 304, "", ""},
    };
    for (const char* caching : {kCheckAgain, kNeverKept}) {
        for (const auto& row : rows) {
            const HttpAnswer answer =
                fileAnswer(content, "model/vrml", tag, caching, row.ifNoneMatch, row.head);
            EXPECT_EQ(answer.status, row.status) << row.what;
            EXPECT_EQ(answer.header("Content-Type"), "model/vrml") << row.what;
            EXPECT_EQ(answer.header("ETag"), tag) << row.what;
            EXPECT_EQ(answer.header("Cache-Control"), caching) << row.what;
            EXPECT_EQ(answer.header("Content-Length"), row.length) << row.what;
            EXPECT_EQ(answer.body, row.body) << row.what;
            expectSecurityHeaders(answer, row.what);
        }
    }
    const HttpAnswer status = jsonAnswer("{\"scene\":null}\n", false);
    EXPECT_EQ(status.header("Content-Type"), "application/json");
    EXPECT_EQ(status.header("Cache-Control"), "no-store");
    EXPECT_EQ(status.header("Content-Length"), "15");
    expectSecurityHeaders(status, "status");
}

}  // namespace
