#include "view/request_handler.h"

#include <algorithm>
#include <new>
#include <utility>

#include "view/routes.h"
#include "view/secret.h"
#include "view/texts.h"
#include "view/validator.h"

namespace {

// Without a world map beside the scene the globe is plain white: a white
// pixel says so without a failed request in the browser's console.
const char kWhitePixel[] =
    "\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xDB"
    "\x00\x43\x00\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x01\x01\x01\xFF\xDB\x00\x43\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x01\x01\x01\x01\x01\x01\xFF\xC0\x00\x11\x08\x00\x01\x00\x01\x03\x01\x11\x00\x02\x11"
    "\x01\x03\x11\x01\xFF\xC4\x00\x14\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x0A\xFF\xC4\x00\x14\x10\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\xFF\xC4\x00\x14\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\xFF\xC4\x00\x14\x11\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00\x7F\x00\xFF\xD9";

std::string trimmedLower(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    std::string trimmed = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::transform(trimmed.begin(), trimmed.end(), trimmed.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return trimmed;
}

// Nothing is asked for with a body: a request that expects the server to
// wait for one gets its answer at once, which a client takes as the final
// one. Any other expectation is refused.
bool understoodExpectation(const std::vector<std::string>& expectations)
{
    return expectations.empty() ||
           (expectations.size() == 1 && trimmedLower(expectations[0]) == "100-continue");
}

// A file of the page or of X_ITE: found and served, or not found.
HttpAnswer pageFile(const ServedDirectory& root, const std::vector<std::string>& names,
                    const HttpRequest& request, bool head)
{
    Reading reading;
    reading.limit = kMaxFileBytes;
    FileRead read = readServedFile(root, names, reading);
    if (read.found == Found::outOfResources) {
        return outOfResourcesAnswer(head);
    }
    if (read.found != Found::content) {
        return textAnswer(404, texts::kNotFound, head);
    }
    return fileAnswer(std::move(read.content), mediaTypeOf(names.back()), read.tag, kCheckAgain,
                      request.ifNoneMatch, head);
}

}  // namespace

RequestHandler::RequestHandler(const ServedRoots& roots, std::string privateHost, Clock now)
    : roots_(roots), privateHost_(std::move(privateHost)), now_(now)
{
}

HttpAnswer RequestHandler::answer(const HttpRequest& request)
{
    const bool head = request.method == "HEAD";
    // Compared whatever the count, so that the time taken tells nothing.
    const bool named =
        namesPrivateHost(request.hosts.empty() ? std::string() : request.hosts[0], privateHost_);
    if (!named || request.hosts.size() != 1) {
        return textAnswer(404, texts::kUnknownAddress, head);
    }
    if (!understoodExpectation(request.expectations)) {
        return textAnswer(417, texts::kExpectation, head);
    }
    if (request.method != "GET" && !head) {
        return textAnswer(405, texts::kMethod, head, {{"Allow", "GET, HEAD"}});
    }
    try {
        return route(request, head);
    } catch (const std::bad_alloc&) {
        return outOfResourcesAnswer(head);
    }
}

HttpAnswer RequestHandler::route(const HttpRequest& request, bool head)
{
    const Route route = routeOf(request.target);
    switch (route.area) {
        case Area::index:
            return pageFile(roots_.page, {"index.html"}, request, head);
        case Area::page:
            return pageFile(roots_.page, route.names, request, head);
        case Area::xite:
            return pageFile(roots_.xite, route.names, request, head);
        case Area::scene:
            return sceneFile(route.names.front(), request, head);
        case Area::status:
            return status(head);
        case Area::none:
            break;
    }
    return textAnswer(404, texts::kNotFound, head);
}

// A file of the scene's directory: what keeps it from being served is said
// (the system's refusal, its size), and a missing globe is a white one.
HttpAnswer RequestHandler::sceneFile(const std::string& name, const HttpRequest& request, bool head)
{
    const bool scene = name == kSceneName;
    Reading reading;
    reading.limit = scene ? kMaxSceneBytes : kMaxFileBytes;
    reading.cache = scene ? &cache_ : nullptr;
    reading.cacheName = name;
    reading.now = now_;
    FileRead read = readServedFile(roots_.scene, {name}, reading);
    if (read.found == Found::absent && !scene) {
        read.found = Found::content;
        read.content.assign(kWhitePixel, sizeof kWhitePixel - 1);
        read.tag = validatorOf(read.content);
    }
    switch (read.found) {
        case Found::content:
            return fileAnswer(std::move(read.content), scene ? "model/vrml" : "image/jpeg",
                              read.tag, kNeverKept, request.ifNoneMatch, head);
        case Found::denied:
            return textAnswer(403, texts::denied(name, read.code), head);
        case Found::tooLarge:
            return textAnswer(403, texts::tooLarge(name, read.size, reading.limit), head);
        case Found::outOfResources:
            return outOfResourcesAnswer(head);
        case Found::absent:
        case Found::notServed:
            break;
    }
    return textAnswer(404, texts::kNotFound, head);
}

// Which scene the directory holds: the validator the scene would be served
// with, or null when there is none to serve, with why when a file is there
// that is not served. The page asks every second; an answer that is never
// an error keeps the browser's console clean while no scene has been
// written yet. An unchanged scene is not read again.
HttpAnswer RequestHandler::status(bool head)
{
    Reading reading;
    reading.limit = kMaxSceneBytes;
    reading.cache = &cache_;
    reading.cacheName = kSceneName;
    reading.tagOnly = true;
    reading.now = now_;
    const FileRead read = readServedFile(roots_.scene, {kSceneName}, reading);
    std::string json;
    switch (read.found) {
        case Found::content:
            // The validator holds only base64url and its quotes.
            json = "{\"scene\":\"\\\"" + read.tag.substr(1, read.tag.size() - 2) + "\\\"\"}";
            break;
        case Found::denied:
            json = "{\"scene\":null,\"refused\":\"" + read.code + "\"}";
            break;
        case Found::tooLarge:
            json =
                "{\"scene\":null,\"refused\":\"too-large\",\"size\":" + std::to_string(read.size) +
                "}";
            break;
        case Found::outOfResources:
            return outOfResourcesAnswer(head);
        case Found::absent:
        case Found::notServed:
            json = "{\"scene\":null}";
            break;
    }
    return jsonAnswer(json + "\n", head);
}
