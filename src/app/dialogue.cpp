#include "app/dialogue.h"

#include <cerrno>
#include <cstring>

#include "app/answer.h"
#include "scene/scene_writer.h"
#include "solar/text_output.h"

// The console speaks ISO 8859-1: \xE9 is e acute, \xE0 is a grave. A hex
// escape swallows any hex digit after it, hence the split literals.

namespace {

const char kPlaceTitle[] = "Choisir un lieu sur le globe terrestre\r\n";
const char kLatitudePrompt[] = "Latitude du lieu (en degr\xE9):";
const char kLongitudePrompt[] = "Longitude du lieu (en degr\xE9):";
const char kCountTitle[] = "Combien de dates vous voulez?\r\n";
const char kCountPrompt[] = "Vous avez droit jusqu'\xE0 3 dates \r\n";
const char kDayPrompt[] = "Jour:";
const char kMonthPrompt[] = "Mois:";

const char kNotAnInteger[] = "R\xE9ponse non valide : tapez un nombre entier.\r\n";
const char kNotANumber[] = "R\xE9ponse non valide : tapez un nombre, par exemple 45.5 ou -3.\r\n";
const char kDecimalComma[] =
    "R\xE9ponse non valide : le s\xE9parateur d\xE9"
    "cimal est le point, par exemple 45.5.\r\n";
const char kLatitudeOutOfRange[] = "Latitude hors du globe : tapez une valeur entre -90 et 90.\r\n";
const char kLongitudeOutOfRange[] =
    "Longitude hors du globe : tapez une valeur entre -180 et 180.\r\n";
const char kMonthOutOfRange[] = "Mois non valide : tapez un nombre entre 1 et 12.\r\n";
const char kEndOfInput[] =
    "Fin de l'entr\xE9"
    "e avant la fin du dialogue : aucun fichier n'a \xE9t\xE9 modifi\xE9.\r\n";
const char kFileFailure[] =
    "Le fichier \"%s\" n'a pas pu \xEAtre \xE9"
    "crit : %s\r\n";

// Every write reaches the console at once, so a prompt shows before the wait.
void say(std::FILE* stream, const char* text)
{
    std::fputs(text, stream);
    std::fflush(stream);
}

void reportFileFailure(const Console& console, const char* fileName, int error)
{
    std::fprintf(console.err, kFileFailure, fileName, std::strerror(error));
    std::fflush(console.err);
}

// One question of the dialogue: its prompt, the accepted range, and what to
// say when a number falls outside it (nothing when null).
template <typename T>
struct Question {
    const char* prompt;
    T min;
    T max;
    const char* outOfRange;
};

// Returns null when the word is a number of the kind asked, else the reason.
const char* parseAnswer(const Answer& answer, std::int32_t& value)
{
    if (answer.unusable || !parseInteger(answer.text, value)) {
        return kNotAnInteger;
    }
    return nullptr;
}

const char* parseAnswer(const Answer& answer, double& value)
{
    if (answer.unusable || !parseReal(answer.text, value)) {
        return std::strchr(answer.text, ',') != nullptr ? kDecimalComma : kNotANumber;
    }
    return nullptr;
}

// Asks until the answer is a number within range; false at end of input.
template <typename T>
bool ask(const Console& console, const Question<T>& question, T& value)
{
    for (;;) {
        say(console.out, question.prompt);
        Answer answer;
        if (!readAnswer(console.in, answer)) {
            return false;
        }
        T number{};
        if (const char* reason = parseAnswer(answer, number)) {
            say(console.out, reason);
        } else if (number < question.min || number > question.max) {
            if (question.outOfRange != nullptr) {
                say(console.out, question.outOfRange);
            }
        } else {
            value = number;
            return true;
        }
    }
}

}  // namespace

bool readPlace(const Console& console, Place& place)
{
    say(console.out, kPlaceTitle);
    return ask(console, Question<double>{kLatitudePrompt, -90.0, 90.0, kLatitudeOutOfRange},
               place.latitude) &&
           ask(console, Question<double>{kLongitudePrompt, -180.0, 180.0, kLongitudeOutOfRange},
               place.longitude);
}

bool readDateCount(const Console& console, std::int32_t& count)
{
    say(console.out, kCountTitle);
    // The line is repeated before every read of the count, with no further
    // explanation for a number outside 1 to 3.
    return ask(console, Question<std::int32_t>{kCountPrompt, 1, kMaxDates, nullptr}, count);
}

bool readDates(const Console& console, std::int32_t count, DateEntry (&dates)[kMaxDates])
{
    for (std::int32_t i = 1; i <= count; ++i) {
        DateEntry& date = dates[i - 1];
        date.number = i;
        std::fprintf(console.out, "Date%d:\r\n", i);
        std::fflush(console.out);
        if (!ask(console, Question<std::int32_t>{kDayPrompt, INT32_MIN, INT32_MAX, nullptr},
                 date.day) ||
            !ask(console, Question<std::int32_t>{kMonthPrompt, 1, 12, kMonthOutOfRange},
                 date.month)) {
            return false;
        }
        date.dayOfYear = dayOfYear(date.day, date.month);
        date.declination = solarDeclination(date.dayOfYear);
    }
    return true;
}

void writeListingLine(const Console& console, std::FILE* listing, const SunPath& path, int k)
{
    const RealLine line = realLine("", path.x[k], path.y[k], path.z[k], " \r\n");
    writeLine(console.out, line);
    std::fflush(console.out);
    if (listing != nullptr) {
        writeLine(listing, line);
    }
}

int runDialogue(const Console& console)
{
    Place place{};
    std::int32_t count = 0;
    DateEntry dates[kMaxDates]{};
    if (!readPlace(console, place) || !readDateCount(console, count) ||
        !readDates(console, count, dates)) {
        say(console.err, kEndOfInput);
        return 1;
    }
    place.latitude = degreesToRadians(place.latitude);
    place.longitude = degreesToRadians(place.longitude);

    int status = 0;
    // Without the listing file the console listing and the scene still go on.
    std::FILE* listing = std::fopen(kListingFileName, "w");
    if (listing == nullptr) {
        reportFileFailure(console, kListingFileName, errno);
        status = 1;
    }
    bool sceneStarted = false;
    bool sceneFailed = false;
    SunPath path{};
    for (std::int32_t j = 0; j < count; ++j) {
        const DateEntry& date = dates[j];
        if (!sampleSunPath(place.latitude, place.longitude, date.declination, path)) {
            continue;  // the sun does not rise: nothing at all for this date
        }
        for (int k = 0; k < kSampleCount; ++k) {
            writeListingLine(console, listing, path, k);
        }
        say(console.out, "\r\n\r\n");
        if (listing != nullptr) {
            std::fputs("\r\n\r\n", listing);
        }
        // Once the scene has failed, later dates would only append to a file
        // that lacks its beginning.
        if (!sceneFailed) {
            const int error =
                SceneWriter::writeDate(path, date.number, date.day, date.month, !sceneStarted);
            sceneStarted = true;
            if (error != 0) {
                reportFileFailure(console, SceneWriter::kSceneFileName, error);
                sceneFailed = true;
                status = 1;
            }
        }
    }
    if (listing != nullptr) {
        const int error = closeWrittenFile(listing);
        if (error != 0) {
            reportFileFailure(console, kListingFileName, error);
            status = 1;
        }
    }
    return status;
}

int runDialogue()
{
    return runDialogue(Console{stdin, stdout, stderr});
}
