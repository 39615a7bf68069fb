#include "app/dialogue.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "app/answer.h"
#include "app/terminal.h"
#include "output/file_replace.h"
#include "output/number_text.h"
#include "scene/scene_writer.h"

// The console speaks ISO 8859-1: \xE9 is e acute, \xE0 is a grave, \xE8 is
// e grave, \xEA is e circumflex; say and tell turn them into UTF-8 for a
// terminal that shows UTF-8. A hex escape swallows any hex digit after it,
// hence the split literals.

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
const char kTooLarge[] = "R\xE9ponse non valide : ce nombre est trop grand.\r\n";
const char kLatitudeOutOfRange[] = "Latitude hors du globe : tapez une valeur entre -90 et 90.\r\n";
const char kLongitudeOutOfRange[] =
    "Longitude hors du globe : tapez une valeur entre -180 et 180.\r\n";
const char kMonthOutOfRange[] = "Mois non valide : tapez un nombre entre 1 et 12.\r\n";
const char kEndOfInput[] =
    "Fin de l'entr\xE9"
    "e avant la fin du dialogue : aucun fichier n'a \xE9t\xE9 modifi\xE9.\r\n";
const char kReadFailure[] =
    "L'entr\xE9"
    "e n'a pas pu \xEAtre lue : %s ; aucun fichier n'a \xE9t\xE9 modifi\xE9.\r\n";
const char kFileFailure[] =
    "Le fichier \"%s\" n'a pas pu \xEAtre \xE9"
    "crit : %s\r\n";
const char kConsoleFailure[] =
    "La sortie standard n'a pas pu \xEAtre \xE9"
    "crite : %s\r\n";
const char kNoSunrise[] =
    "Date%d (%d-%d) : le soleil ne se l\xE8ve pas ce jour-l\xE0 \xE0 cette latitude, "
    "rien n'est list\xE9 pour cette date.\r\n";

// Writes text as it is, or with each ISO 8859-1 letter as its two UTF-8
// bytes. Returns false when the stream refuses it.
bool writeText(std::FILE* stream, bool utf8, const char* text)
{
    if (!utf8) {
        return std::fputs(text, stream) != EOF && std::fflush(stream) == 0;
    }
    for (const char* p = text; *p != '\0';) {
        char converted[512];
        std::size_t length = 0;
        for (; *p != '\0' && length + 2 <= sizeof converted; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x80) {
                converted[length++] = static_cast<char>(c);
            } else {
                converted[length++] = static_cast<char>(0xC0 | (c >> 6));
                converted[length++] = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        if (std::fwrite(converted, 1, length, stream) != length) {
            return false;
        }
    }
    return std::fflush(stream) == 0;
}

// A message made from a format; the texts are short.
struct Message {
    char text[512];
};

Message format(const char* pattern, ...)
{
    Message message{};
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(message.text, sizeof message.text, pattern, arguments);
    va_end(arguments);
    return message;
}

void reportFileFailure(Console& console, const char* fileName, int error)
{
    tell(console, format(kFileFailure, fileName, std::strerror(error)).text);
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
const char* reasonOf(Parsed parsed, const char* notANumber)
{
    switch (parsed) {
        case Parsed::number:
            return nullptr;
        case Parsed::tooLarge:
            return kTooLarge;
        case Parsed::notANumber:
            break;
    }
    return notANumber;
}

const char* parseAnswer(const Answer& answer, std::int32_t& value)
{
    return answer.unusable ? kNotAnInteger
                           : reasonOf(parseInteger(answer.text, value), kNotAnInteger);
}

const char* parseAnswer(const Answer& answer, double& value)
{
    const char* notANumber = std::strchr(answer.text, ',') != nullptr ? kDecimalComma : kNotANumber;
    return answer.unusable ? notANumber : reasonOf(parseReal(answer.text, value), notANumber);
}

// Asks until the answer is a number within range; false when the input ends
// or cannot be read first.
template <typename T>
bool ask(Console& console, const Question<T>& question, T& value)
{
    for (;;) {
        say(console, question.prompt);
        Answer answer;
        if (readAnswer(console.in, answer, console.readError) != ReadResult::word) {
            return false;
        }
        T number{};
        if (const char* reason = parseAnswer(answer, number)) {
            say(console, reason);
        } else if (number < question.min || number > question.max) {
            if (question.outOfRange != nullptr) {
                say(console, question.outOfRange);
            }
        } else {
            value = number;
            return true;
        }
    }
}

// The text written so far to a stream on memory.
struct MemoryText {
    std::FILE* stream = nullptr;
    char* bytes = nullptr;
    std::size_t size = 0;

    MemoryText() : stream(open_memstream(&bytes, &size)) {}
    ~MemoryText()
    {
        if (stream != nullptr) {
            std::fclose(stream);
        }
        std::free(bytes);
    }
    MemoryText(const MemoryText&) = delete;
    MemoryText& operator=(const MemoryText&) = delete;

    // Completes the text; false when memory ran out on the way.
    bool finish()
    {
        return stream != nullptr && std::fflush(stream) == 0 && std::ferror(stream) == 0;
    }
};

// The sun path of every date, and whether the sun rises on it.
struct RunPaths {
    SunPath paths[kMaxDates];
    bool rises[kMaxDates];
};

// Builds both files of the run and puts them in place, together or not at
// all. Returns 0, or 1 after telling which file failed and why.
int writeFiles(Console& console, const DateEntry (&dates)[kMaxDates], std::int32_t count,
               const RunPaths& run)
{
    MemoryText listing;
    MemoryText scene;
    if (listing.stream == nullptr || scene.stream == nullptr) {
        reportFileFailure(
            console, listing.stream == nullptr ? kListingFileName : SceneWriter::kSceneFileName,
            ENOMEM);
        return 1;
    }
    SceneWriter::writeFixedScenery(scene.stream);
    for (std::int32_t j = 0; j < count; ++j) {
        if (!run.rises[j]) {
            continue;  // the sun does not rise: nothing at all for this date
        }
        for (int k = 0; k < kSampleCount; ++k) {
            writeListingLine(listing.stream, run.paths[j], k);
        }
        std::fputs("\r\n\r\n", listing.stream);
        SceneWriter::writeDate(scene.stream, run.paths[j], dates[j].number, dates[j].day,
                               dates[j].month);
    }
    const bool listingWhole = listing.finish();
    if (!listingWhole || !scene.finish()) {
        reportFileFailure(console, listingWhole ? SceneWriter::kSceneFileName : kListingFileName,
                          ENOMEM);
        return 1;
    }
    const Replacement files[] = {
        {kListingFileName, listing.bytes, listing.size},
        {SceneWriter::kSceneFileName, scene.bytes, scene.size},
    };
    const ReplaceFailure failure = replaceFiles(files, 2);
    if (failure.name != nullptr) {
        reportFileFailure(console, failure.name, failure.error);
        return 1;
    }
    return 0;
}

}  // namespace

void say(Console& console, const char* text)
{
    errno = 0;  // so that a failure without a reason of its own is not given a stale one
    if (console.outError == 0 && !writeText(console.out, console.outUtf8, text)) {
        console.outError = errno != 0 ? errno : EIO;
    }
}

void tell(Console& console, const char* text)
{
    writeText(console.err, console.errUtf8, text);
}

bool readPlace(Console& console, Place& place)
{
    say(console, kPlaceTitle);
    return ask(console, Question<double>{kLatitudePrompt, -90.0, 90.0, kLatitudeOutOfRange},
               place.latitude) &&
           ask(console, Question<double>{kLongitudePrompt, -180.0, 180.0, kLongitudeOutOfRange},
               place.longitude);
}

bool readDateCount(Console& console, std::int32_t& count)
{
    say(console, kCountTitle);
    // The line is repeated before every read of the count, with no further
    // explanation for a number outside 1 to 3.
    return ask(console, Question<std::int32_t>{kCountPrompt, 1, kMaxDates, nullptr}, count);
}

bool readDates(Console& console, std::int32_t count, DateEntry (&dates)[kMaxDates])
{
    for (std::int32_t i = 1; i <= count; ++i) {
        DateEntry& date = dates[i - 1];
        date.number = i;
        say(console, format("Date%d:\r\n", i).text);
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

void writeListingLine(std::FILE* out, const SunPath& path, int k)
{
    writeLine(out, realLine("", path.x[k], path.y[k], path.z[k], " \r\n"));
}

int runDialogue(Console& console)
{
    Place place{};
    std::int32_t count = 0;
    DateEntry dates[kMaxDates]{};
    if (!readPlace(console, place) || !readDateCount(console, count) ||
        !readDates(console, count, dates)) {
        if (console.readError != 0) {
            tell(console, format(kReadFailure, std::strerror(console.readError)).text);
        } else {
            tell(console, kEndOfInput);
        }
        return 1;
    }
    place.latitude = degreesToRadians(place.latitude);
    place.longitude = degreesToRadians(place.longitude);

    RunPaths run{};
    for (std::int32_t j = 0; j < count; ++j) {
        run.rises[j] =
            sampleSunPath(place.latitude, place.longitude, dates[j].declination, run.paths[j]);
    }
    // The files come first, so that a console that fails, stalls or goes
    // away can never leave them cut short.
    int status = writeFiles(console, dates, count, run);

    for (std::int32_t j = 0; j < count; ++j) {
        const DateEntry& date = dates[j];
        if (!run.rises[j]) {
            tell(console, format(kNoSunrise, date.number, date.day, date.month).text);
            continue;
        }
        for (int k = 0; k < kSampleCount; ++k) {
            const SunPath& path = run.paths[j];
            say(console, realLine("", path.x[k], path.y[k], path.z[k], " \r\n").text);
        }
        say(console, "\r\n\r\n");
    }
    if (console.outError != 0) {
        // A reader that has gone away ends the run quietly, as Unix tools do.
        if (console.outError != EPIPE) {
            tell(console, format(kConsoleFailure, std::strerror(console.outError)).text);
        }
        status = 1;
    }
    return status;
}

Console standardConsole()
{
    Console console{stdin, stdout, stderr};
    console.outUtf8 = isUtf8Terminal(STDOUT_FILENO);
    console.errUtf8 = isUtf8Terminal(STDERR_FILENO);
    return console;
}

int runDialogue()
{
    Console console = standardConsole();
    // A console whose reader has gone is noticed as a failed write rather
    // than a sudden end, so that the files are still written; the run then
    // ends as it would have, by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const int status = runDialogue(console);
    if (console.outError == EPIPE) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    return status;
}
