#pragma once

#include <string>

// The console's texts as the program writes them, in ISO 8859-1 bytes.
namespace testing_support {

const std::string kPrompts =
    "Choisir un lieu sur le globe terrestre\r\n"
    "Latitude du lieu (en degr\xE9):"
    "Longitude du lieu (en degr\xE9):"
    "Combien de dates vous voulez?\r\n";
const std::string kCount = "Vous avez droit jusqu'\xE0 3 dates \r\n";
// What follows "DateN (day-month)" for a date on which the sun does not rise.
const std::string kNoSunrise =
    " : le soleil ne se l\xE8ve pas ce jour-l\xE0 \xE0 cette latitude, rien n'est list\xE9 pour "
    "cette date.\r\n";

}  // namespace testing_support
