#include "app/replace_report.h"

#include <cstdio>

namespace {

const char kNothingChanged[] = " ; aucun fichier n'a \xE9t\xE9 modifi\xE9.\r\n";
const char kFileFailure[] =
    "Le fichier \"%s\" n'a pas pu \xEAtre \xE9"
    "crit : %s\r\n";
const char kBothFiles[] =
    "Les fichiers \"%s\" et \"%s\" n'ont pas pu \xEAtre \xE9"
    "crits : ";
const char kDirectoryBusy[] =
    "un autre programme (une autre ex\xE9"
    "cution de sunpath ?) verrouille ce r\xE9pertoire depuis %d secondes";
const char kLockFileUnopenable[] =
    "le fichier de verrou \"%s\" n'a pas pu \xEAtre ouvert pendant %d secondes (%s)";
const char kHeldFileStays[] =
    "le fichier de verrou \"%s\" est l\xE0 depuis %d secondes ; aucun fichier n'a \xE9t\xE9 "
    "modifi\xE9. Si aucune autre ex\xE9"
    "cution de sunpath n'\xE9"
    "crit dans ce r\xE9pertoire, il reste d'une ex\xE9"
    "cution interrompue : supprimez-le, puis recommencez.\r\n";
const char kDirectoryUnlocked[] = "Le r\xE9pertoire courant n'a pas pu \xEAtre verrouill\xE9 : %s";
const char kLockFileFailure[] = "Le fichier de verrou \"%s\" n'a pas pu \xEAtre ouvert : %s";
const char kStray[] =
    "Le fichier \"%s\" n'a pas \xE9t\xE9 laiss\xE9 par sunpath pour cet utilisateur (%s) : il "
    "n'est ni utilis\xE9 ni supprim\xE9, et aucun fichier n'a \xE9t\xE9 modifi\xE9. S'il n'a "
    "rien \xE0 faire l\xE0, supprimez-le, puis recommencez.\r\n";
const char kUnrepaired[] =
    "Une ex\xE9"
    "cution interrompue de sunpath a laiss\xE9 des fichiers \xE0 remettre en ordre, et %s "
    "n'a pas pu l'\xEAtre : %s ; cette ex\xE9"
    "cution n'a rien \xE9"
    "crit, la prochaine reprendra la remise en ordre.\r\n";
const char kRolledOver[] =
    "Le fichier \"%s\" n'a pas pu \xEAtre \xE9"
    "crit : %s ; le fichier remplac\xE9 avant lui ne peut pas \xEAtre remis en \xE9tat : la "
    "prochaine ex\xE9"
    "cution dans ce r\xE9pertoire terminera le remplacement.\r\n";
const char kMixed[] =
    "Le fichier \"%s\" n'a pas pu \xEAtre \xE9"
    "crit : %s ; le fichier \"%s\", remplac\xE9 avant lui, n'a pas pu \xEAtre remis en "
    "\xE9tat : %s ; la prochaine ex\xE9"
    "cution dans ce r\xE9pertoire le remettra en \xE9tat.\r\n";
const char kLeft[] =
    "Le fichier cach\xE9 \"%s\" n'a pas pu \xEAtre supprim\xE9 : %s ; la prochaine ex\xE9"
    "cution dans ce r\xE9pertoire le supprimera.\r\n";

const char* reason(int error, ErrorText& text)
{
    text = describeFileError(error);
    return text.text;
}

// A file's name in quotes, or the current directory, which has none here.
struct Subject {
    char text[kMaxNameLength + 32];
};

Subject subjectOf(const char* name)
{
    Subject subject{};
    if (name[0] == '\0') {
        std::snprintf(subject.text, sizeof subject.text, "le r\xE9pertoire courant");
    } else {
        std::snprintf(subject.text, sizeof subject.text, "\"%s\"", name);
    }
    return subject;
}

// What stands at a stray name, and whose it is.
struct StrayText {
    char text[192];
};

StrayText strayText(const ReplaceResult& result)
{
    const char* kind = "";
    switch (result.stray) {
        case StrayKind::file:
            kind = "c'est un fichier";
            break;
        case StrayKind::directory:
            kind = "c'est un r\xE9pertoire";
            break;
        case StrayKind::link:
            kind = "c'est un lien symbolique";
            break;
        case StrayKind::other:
            kind = "ce n'est pas un fichier ordinaire";
            break;
    }
    StrayText text{};
    if (result.owner[0] == '\0') {
        std::snprintf(text.text, sizeof text.text, "%s", kind);
    } else {
        std::snprintf(text.text, sizeof text.text, "%s ; il appartient \xE0 l'utilisateur %s", kind,
                      result.owner);
    }
    return text;
}

void tellBusy(Console& console, const ReplaceResult& result, const char* listing, const char* scene)
{
    tellf(console, kBothFiles, listing, scene);
    ErrorText text{};
    if (result.name[0] == '\0') {
        tellf(console, kDirectoryBusy, kLockWaitSeconds);
    } else if (result.error != 0) {
        tellf(console, kLockFileUnopenable, result.name, kLockWaitSeconds,
              reason(result.error, text));
    } else {
        tellf(console, kHeldFileStays, result.name, kLockWaitSeconds);
        return;
    }
    tell(console, kNothingChanged);
}

}  // namespace

bool reportReplacement(Console& console, const ReplaceResult& result, const char* listing,
                       const char* scene)
{
    ErrorText text{};
    ErrorText other{};
    switch (result.outcome) {
        case ReplaceOutcome::replaced:
            break;
        case ReplaceOutcome::refused:
            tellf(console, kFileFailure, result.name, reason(result.error, text));
            break;
        case ReplaceOutcome::busy:
            tellBusy(console, result, listing, scene);
            break;
        case ReplaceOutcome::unlocked:
            if (result.name[0] == '\0') {
                tellf(console, kDirectoryUnlocked, reason(result.error, text));
            } else {
                tellf(console, kLockFileFailure, result.name, reason(result.error, text));
            }
            tell(console, kNothingChanged);
            break;
        case ReplaceOutcome::stray:
            tellf(console, kStray, result.name, strayText(result).text);
            break;
        case ReplaceOutcome::unrepaired:
            tellf(console, kUnrepaired, subjectOf(result.name).text, reason(result.error, text));
            break;
        case ReplaceOutcome::rolledOver:
            tellf(console, kRolledOver, result.name, reason(result.error, text));
            break;
        case ReplaceOutcome::mixed:
            tellf(console, kMixed, result.name, reason(result.error, text), result.restored,
                  reason(result.restoreError, other));
            break;
    }
    if (result.left[0] != '\0') {
        tellf(console, kLeft, result.left, reason(result.leftError, text));
    }
    return result.outcome == ReplaceOutcome::replaced && result.left[0] == '\0';
}
