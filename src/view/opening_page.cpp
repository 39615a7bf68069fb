#include "view/opening_page.h"

namespace {

std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string openingPage(const std::string& address)
{
    const std::string url = escaped(address);
    return "<!DOCTYPE html>\n"
           "<html lang=\"fr\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta name=\"referrer\" content=\"no-referrer\">\n"
           "<meta http-equiv=\"refresh\" content=\"0;url=" +
           url +
           "\">\n"
           "<title>sunpath-view</title>\n"
           "</head>\n"
           "<body>\n"
           "<p><a href=\"" +
           url +
           "\">Ouvrir la course du soleil</a></p>\n"
           "</body>\n"
           "</html>\n";
}
