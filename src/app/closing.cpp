#include "app/closing.h"

namespace {

const char kPressEnter[] =
    "Appuyez sur Entr\xE9"
    "e pour fermer cette fen\xEAtre.\r\n";

}  // namespace

bool asksForEnterBeforeClosing(const ConsoleWindow& window)
{
    return window.programs == 1 && window.input && window.output;
}

void askForEnter(Console& console)
{
    say(console, kPressEnter);
}

EnterBeforeClosing::~EnterBeforeClosing()
{
    if (asks_) {
        askForEnter(console_);
        waitForEnter();
    }
}
