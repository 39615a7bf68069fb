// The replacement's own code on a disk kept in memory: at every step of a
// run the power is cut, in every way the disk may then have kept what it
// was told, and the next run's repair must find one whole pair; and two
// runs are interleaved at every step, to check that they never both act
// on the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "system/replace_steps.h"

namespace {

using replace_steps::Found;
using replace_steps::Place;
using replace_steps::Summary;
using replace_steps::System;

const char kGroup[] = "g";
const char kPrivate[] = ".g";

// What the disk holds: the entries of the current directory and of the
// private directory, each a name for a file (an inode), and each file's
// bytes.
struct Tree {
    bool hiddenExists = false;
    std::map<std::string, int> working;
    std::map<std::string, int> hidden;
    std::map<int, std::string> data;

    std::map<std::string, int>& in(Place place)
    {
        return place == Place::hidden ? hidden : working;
    }
    const std::map<std::string, int>& in(Place place) const
    {
        return place == Place::hidden ? hidden : working;
    }
    // What a later run sees: every name with its bytes.
    std::string text() const
    {
        std::string all = hiddenExists ? "[.g]" : "[no .g]";
        for (const auto* entries : {&working, &hidden}) {
            all += entries == &working ? " W:" : " P:";
            for (const auto& [name, inode] : *entries) {
                all += " " + name + "=" + data.at(inode);
            }
        }
        return all;
    }
};

enum class OpKind { makeDirectory, create, write, rename, unlink, syncFile, syncDirectory };

// One operation the disk was told, as a power cut may keep it or lose it.
struct Op {
    OpKind kind;
    Place place = Place::working;  // the directory of an entry (a rename's source)
    std::string name{};
    Place toPlace = Place::working;  // a rename's target
    int inode = 0;
    std::string data{};  // a write's bytes
};

bool isMetadata(const Op& op)
{
    return op.kind == OpKind::makeDirectory || op.kind == OpKind::create ||
           op.kind == OpKind::rename || op.kind == OpKind::unlink;
}

// The entries an operation changes, as (directory, name).
std::vector<std::pair<Place, std::string>> entriesOf(const Op& op)
{
    switch (op.kind) {
        case OpKind::makeDirectory:
            return {{Place::working, kPrivate}};
        case OpKind::create:
        case OpKind::unlink:
            return {{op.place, op.name}};
        case OpKind::rename:
            return {{op.place, op.name}, {op.toPlace, op.name}};
        default:
            return {};
    }
}

bool touches(const Op& op, Place place)
{
    for (const auto& entry : entriesOf(op)) {
        if (entry.first == place && op.kind != OpKind::makeDirectory) {
            return true;
        }
    }
    return op.kind == OpKind::makeDirectory && place == Place::working;
}

// Applies an operation; false when what it changes is not there (a power
// cut the model should never allow).
bool apply(Tree& tree, const Op& op)
{
    switch (op.kind) {
        case OpKind::makeDirectory:
            tree.hiddenExists = true;
            break;
        case OpKind::create:
            tree.in(op.place)[op.name] = op.inode;
            tree.data.emplace(op.inode, "");
            break;
        case OpKind::write:
            tree.data[op.inode] = op.data;
            break;
        case OpKind::rename: {
            const auto at = tree.in(op.place).find(op.name);
            if (at == tree.in(op.place).end()) {
                return false;
            }
            const int inode = at->second;
            tree.in(op.place).erase(at);
            tree.in(op.toPlace)[op.name] = inode;
            break;
        }
        case OpKind::unlink:
            return tree.in(op.place).erase(op.name) == 1;
        case OpKind::syncFile:
        case OpKind::syncDirectory:
            break;
    }
    return true;
}

// Hands the step to one of two runs at a time, as a schedule says: a list
// of (run, number of steps), then each run to its end. A run holds the step
// from its call of step() until its next call, or its end.
class Scheduler {
public:
    explicit Scheduler(std::vector<std::pair<int, int>> plan) : plan_(std::move(plan)) {}

    // Waits for this run's turn, once the other's step is over.
    void step(int run)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        if (holder_ == run) {
            holder_ = -1;
            changed_.notify_all();
        }
        changed_.wait(hold, [this, run] { return holder_ < 0 && whoGoes() == run; });
        if (at_ < plan_.size()) {
            ++taken_;
        }
        holder_ = run;
    }
    void finish(int run)
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        done_[run] = true;
        if (holder_ == run) {
            holder_ = -1;
        }
        changed_.notify_all();
    }

private:
    int whoGoes()
    {
        while (at_ < plan_.size() && (done_[plan_[at_].first] || taken_ >= plan_[at_].second)) {
            ++at_;
            taken_ = 0;
        }
        if (at_ < plan_.size()) {
            return plan_[at_].first;
        }
        return done_[0] ? 1 : 0;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int, int>> plan_;
    std::size_t at_ = 0;
    int taken_ = 0;
    int holder_ = -1;
    bool done_[2] = {false, false};
};

// The disk, as the runs on it see it and as it was told.
struct Disk {
    Tree start;  // what it held on the disk before the log
    std::vector<Op> log;
    Tree now;  // what the runs see
    int nextInode = 1000;
    int lockHolder = -1;  // the run holding the lock of "lock"
    // Which run took each step of interleaved runs, and whether it acted on
    // the files ('d') or not ('o').
    std::vector<std::pair<int, char>> events;
    Scheduler* scheduler = nullptr;

    explicit Disk(const Tree& tree) : start(tree), now(tree)
    {
        for (const auto& [inode, bytes] : tree.data) {
            nextInode = std::max(nextInode, inode + 1);
        }
    }
    void record(const Op& op)
    {
        log.push_back(op);
        (void)apply(now, op);
    }
};

// One run on the disk: the context its steps are handed.
struct SimRun {
    Disk* disk;
    int id = 0;
    bool noLocks = false;       // the file system offers no lock to this run
    std::string failWrite{};    // a file whose write fails (a full disk)
    std::string failInstall{};  // a file whose rename fails
    bool dataSeen = false;
};

bool isLockName(const std::string& name)
{
    return name == "lock" || name == "active" || name == "active-unlocked";
}

SimRun& runOf(void* context)
{
    return *static_cast<SimRun*>(context);
}

// Every step is one turn of interleaved runs; acting on the files (any name
// but the private directory's and the lock's) is noted.
void turn(SimRun& run, Place place, const std::string& name)
{
    Disk& disk = *run.disk;
    if (disk.scheduler == nullptr) {
        return;
    }
    disk.scheduler->step(run.id);
    const bool onTheFiles =
        !name.empty() && !(place == Place::hidden && isLockName(name)) && name != kPrivate;
    disk.events.emplace_back(run.id, onTheFiles ? 'd' : 'o');
}

SystemError error(ErrorKind kind)
{
    return SystemError{kind, 0};
}

Found fileFound()
{
    Found found;
    found.present = true;
    found.kind = FoundKind::file;
    found.ours = true;
    found.links = 1;
    found.mode = 0644;
    return found;
}

SystemError simOpenPrivate(void* context, const char* name, Found& found, bool& made)
{
    SimRun& run = runOf(context);
    turn(run, Place::working, name);
    made = !run.disk->now.hiddenExists;
    if (made) {
        run.disk->record({OpKind::makeDirectory});
    }
    found = Found{};
    found.present = true;
    found.kind = FoundKind::directory;
    found.ours = true;
    found.links = 2;
    return SystemError{};
}

SystemError simLook(void* context, Place place, const char* name, Found& found)
{
    SimRun& run = runOf(context);
    turn(run, place, name);
    found = run.disk->now.in(place).count(name) != 0 ? fileFound() : Found{};
    return SystemError{};
}

SystemError simReplaceable(void* context, const char* name, Found& found)
{
    return simLook(context, Place::working, name, found);
}

SystemError simSummarize(void* context, Place place, const char* name, Summary& summary)
{
    SimRun& run = runOf(context);
    turn(run, place, name);
    const auto& entries = run.disk->now.in(place);
    const auto at = entries.find(name);
    if (at == entries.end()) {
        return error(ErrorKind::absent);
    }
    const std::string& bytes = run.disk->now.data.at(at->second);
    summary.size = bytes.size();
    summary.crc = replace_steps::crc32(bytes.data(), bytes.size());
    return SystemError{};
}

SystemError simRead(void* context, const char* name, char* bytes, std::size_t capacity,
                    std::size_t& size)
{
    SimRun& run = runOf(context);
    turn(run, Place::hidden, name);
    const auto at = run.disk->now.hidden.find(name);
    if (at == run.disk->now.hidden.end()) {
        return error(ErrorKind::absent);
    }
    const std::string& data = run.disk->now.data.at(at->second);
    size = std::min(capacity, data.size());
    data.copy(bytes, size);
    return SystemError{};
}

SystemError simWrite(void* context, const char* name, const Found* /*keep*/, const char* bytes,
                     std::size_t size)
{
    SimRun& run = runOf(context);
    turn(run, Place::hidden, name);
    Disk& disk = *run.disk;
    if (disk.now.hidden.count(name) != 0) {
        return error(ErrorKind::exists);
    }
    const int inode = disk.nextInode++;
    disk.record({OpKind::create, Place::hidden, name, Place::working, inode, ""});
    if (run.failWrite == name) {
        return error(ErrorKind::noSpace);
    }
    disk.record(
        {OpKind::write, Place::hidden, name, Place::working, inode, std::string(bytes, size)});
    disk.record({OpKind::syncFile, Place::hidden, name, Place::working, inode, ""});
    return SystemError{};
}

SystemError simMark(void* context, const char* name, bool exclusive, Found& found)
{
    SimRun& run = runOf(context);
    turn(run, Place::hidden, name);
    Disk& disk = *run.disk;
    found = fileFound();
    if (disk.now.hidden.count(name) != 0) {
        return exclusive ? error(ErrorKind::exists) : SystemError{};
    }
    disk.record({OpKind::create, Place::hidden, name, Place::working, disk.nextInode++, ""});
    return SystemError{};
}

SystemError simRemove(void* context, const char* name)
{
    SimRun& run = runOf(context);
    turn(run, Place::hidden, name);
    if (run.disk->now.hidden.count(name) != 0) {
        run.disk->record({OpKind::unlink, Place::hidden, name});
    }
    return SystemError{};
}

SystemError simInstall(void* context, const char* name)
{
    SimRun& run = runOf(context);
    turn(run, Place::working, name);
    if (run.failInstall == name) {
        return error(ErrorKind::denied);
    }
    if (run.disk->now.hidden.count(name) == 0) {
        return error(ErrorKind::absent);
    }
    run.disk->record({OpKind::rename, Place::hidden, name, Place::working});
    return SystemError{};
}

SystemError simSync(void* context, Place place)
{
    SimRun& run = runOf(context);
    turn(run, place, "");
    run.disk->record({OpKind::syncDirectory, place});
    return SystemError{};
}

SystemError simOpenLock(void* context, const char* name, Found& found)
{
    SimRun& run = runOf(context);
    turn(run, Place::hidden, name);
    Disk& disk = *run.disk;
    if (disk.now.hidden.count(name) == 0) {
        disk.record({OpKind::create, Place::hidden, name, Place::working, disk.nextInode++, ""});
    }
    found = fileFound();
    return SystemError{};
}

SystemError simLock(void* context)
{
    SimRun& run = runOf(context);
    turn(run, Place::hidden, "lock");
    if (run.noLocks) {
        return error(ErrorKind::noLocks);
    }
    if (run.disk->lockHolder >= 0 && run.disk->lockHolder != run.id) {
        return error(ErrorKind::busy);
    }
    run.disk->lockHolder = run.id;
    return SystemError{};
}

void simUnlock(void* context)
{
    SimRun& run = runOf(context);
    turn(run, Place::hidden, "lock");
    if (run.disk->lockHolder == run.id) {
        run.disk->lockHolder = -1;
    }
}

void simPause(void* context, int /*milliseconds*/)
{
    SimRun& run = runOf(context);
    turn(run, Place::working, "");
}

void simNothing(void* /*context*/) {}

void simClose(void* context)
{
    SimRun& run = runOf(context);
    turn(run, Place::working, "");
    if (run.disk->lockHolder == run.id) {
        run.disk->lockHolder = -1;
    }
}

System simSystem(SimRun& run)
{
    return System{&run,     simOpenPrivate, simLook,   simReplaceable, simSummarize, simRead,
                  simWrite, simMark,        simRemove, simInstall,     simSync,      simOpenLock,
                  simLock,  simUnlock,      simPause,  simNothing,     simNothing,   simClose};
}

// A pair of files "a" and "b", each absent (null) or with its bytes.
struct Pair {
    const char* a;
    const char* b;
};

const Pair kNoPair = {nullptr, nullptr};
const Pair kOld = {"old a", "old b\r\n"};
const Pair kNew = {"new a, longer", "new b"};
const Pair kThird = {"third a", "third b"};
const Pair kOther = {"other a", "other b"};

std::string pairText(const Pair& pair)
{
    return std::string(pair.a != nullptr ? pair.a : "<none>") + " | " +
           (pair.b != nullptr ? pair.b : "<none>");
}

std::string pairIn(const Tree& tree)
{
    const auto bytes = [&tree](const char* name) {
        const auto at = tree.working.find(name);
        return at == tree.working.end() ? std::string("<none>") : tree.data.at(at->second);
    };
    return bytes("a") + " | " + bytes("b");
}

ReplaceResult runOn(SimRun& run, const Pair& pair, int waitMilliseconds = 1000)
{
    const std::string a = pair.a;
    const std::string b = pair.b;
    const Replacement files[] = {{"a", a.data(), a.size()}, {"b", b.data(), b.size()}};
    return replace_steps::replaceWith(simSystem(run), kGroup, files, 2, waitMilliseconds);
}

Tree treeWith(const Pair& pair, bool privateDirectory)
{
    Tree tree;
    int inode = 1;
    for (const auto& [name, bytes] : {std::make_pair("a", pair.a), std::make_pair("b", pair.b)}) {
        if (bytes != nullptr) {
            tree.working[name] = inode;
            tree.data[inode++] = bytes;
        }
    }
    if (privateDirectory) {
        tree.hiddenExists = true;
        tree.hidden["lock"] = inode;
        tree.data[inode] = "";
    }
    return tree;
}

// How the disk may have kept what it was told, when the power is cut.
enum class Model {
    // An entry's change (a creation, a rename, a removal) is on the disk
    // for sure only once each directory it changes was synced after it; a
    // file's bytes only once the file was synced after they were written.
    // Until then each change may have reached the disk or not, in any
    // combination, except that a change of an entry comes only with the
    // earlier changes of the same entry, and a change in the private
    // directory only with its creation. A rename is one change: whole or
    // not at all. A file's unsynced bytes may be all there, none, the first
    // half, or the right size of zeros.
    conservative,
    // The entries' changes reach the disk in the order they were made, and
    // a directory's sync puts all earlier ones there (as ext4's journal
    // does by default); the bytes as above.
    ordered,
};

// Every state the disk may hold after a power cut once the first count
// operations of the log were made, each once.
std::set<std::string> statesAfterCut(const Disk& disk, std::size_t count, Model model,
                                     std::map<std::string, Tree>& trees)
{
    std::vector<std::size_t> unsure;  // the entries' changes that may be lost
    std::vector<bool> sure(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const Op& op = disk.log[i];
        if (!isMetadata(op)) {
            continue;
        }
        bool durable = true;
        if (model == Model::ordered) {
            durable = false;
            for (std::size_t j = i + 1; j < count; ++j) {
                durable = durable || disk.log[j].kind == OpKind::syncDirectory;
            }
        } else {
            for (const Place place : {Place::working, Place::hidden}) {
                if (!touches(op, place)) {
                    continue;
                }
                bool synced = false;
                for (std::size_t j = i + 1; j < count; ++j) {
                    synced = synced || (disk.log[j].kind == OpKind::syncDirectory &&
                                        disk.log[j].place == place);
                }
                durable = durable && synced;
            }
        }
        sure[i] = durable;
        if (!durable) {
            unsure.push_back(i);
        }
    }
    EXPECT_LT(unsure.size(), 16U) << "too many changes in flight to enumerate";
    // Which of the unsure changes each one needs.
    std::vector<unsigned> needs(unsure.size(), 0);
    for (std::size_t j = 0; j < unsure.size(); ++j) {
        const Op& later = disk.log[unsure[j]];
        for (std::size_t i = 0; i < j; ++i) {
            const Op& earlier = disk.log[unsure[i]];
            bool shared = earlier.kind == OpKind::makeDirectory && touches(later, Place::hidden);
            for (const auto& one : entriesOf(earlier)) {
                for (const auto& two : entriesOf(later)) {
                    shared = shared || one == two;
                }
            }
            if (shared) {
                needs[j] |= 1U << i;
            }
        }
    }
    std::set<std::string> states;
    for (unsigned kept = 0; kept < (1U << unsure.size()); ++kept) {
        if (model == Model::ordered && (kept & (kept + 1)) != 0) {
            continue;  // not a prefix
        }
        bool closed = true;
        for (std::size_t j = 0; j < unsure.size(); ++j) {
            closed = closed && ((kept >> j & 1U) == 0 || (needs[j] & ~kept) == 0);
        }
        if (!closed) {
            continue;
        }
        Tree tree = disk.start;
        std::map<int, std::size_t> lastWrite;
        std::set<int> syncedAfter;
        std::size_t next = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const Op& op = disk.log[i];
            if (isMetadata(op)) {
                const bool keptHere =
                    sure[i] || (next < unsure.size() && unsure[next] == i && (kept >> next & 1U));
                if (next < unsure.size() && unsure[next] == i) {
                    ++next;
                }
                if (keptHere) {
                    EXPECT_TRUE(apply(tree, op)) << "a change kept without what it changes";
                }
            } else if (op.kind == OpKind::write) {
                lastWrite[op.inode] = i;
                syncedAfter.erase(op.inode);
                tree.data[op.inode] = op.data;
            } else if (op.kind == OpKind::syncFile) {
                syncedAfter.insert(op.inode);
            }
        }
        // The bytes of each file written but not synced, in each way.
        std::vector<int> loose;
        for (const auto& [inode, at] : lastWrite) {
            bool reachable = false;
            for (const auto* entries : {&tree.working, &tree.hidden}) {
                for (const auto& entry : *entries) {
                    reachable = reachable || entry.second == inode;
                }
            }
            if (reachable && syncedAfter.count(inode) == 0) {
                loose.push_back(inode);
            }
        }
        if (!tree.hiddenExists) {
            tree.hidden.clear();
        }
        unsigned ways = 1;
        for (std::size_t i = 0; i < loose.size(); ++i) {
            ways *= 4;
        }
        for (unsigned way = 0; way < ways; ++way) {
            Tree cut = tree;
            unsigned rest = way;
            for (const int inode : loose) {
                const std::string whole = tree.data.at(inode);
                switch (rest % 4) {
                    case 0:
                        break;
                    case 1:
                        cut.data[inode] = "";
                        break;
                    case 2:
                        cut.data[inode] = whole.substr(0, whole.size() / 2);
                        break;
                    default:
                        cut.data[inode] = std::string(whole.size(), '\0');
                        break;
                }
                rest /= 4;
            }
            // Only what the entries reach stays.
            Tree kept;
            kept.hiddenExists = cut.hiddenExists;
            for (const Place place : {Place::working, Place::hidden}) {
                for (const auto& [name, inode] : cut.in(place)) {
                    kept.in(place)[name] = inode;
                    kept.data[inode] = cut.data.at(inode);
                }
            }
            const std::string text = kept.text();
            if (states.insert(text).second) {
                trees.emplace(text, kept);
            }
        }
    }
    return states;
}

// The names a finished run may leave in the private directory.
bool onlyTheLockLeft(const Tree& tree)
{
    for (const auto& [name, inode] : tree.hidden) {
        if (name != "lock") {
            return false;
        }
    }
    return true;
}

struct Checked {
    std::size_t states = 0;
    std::size_t wrong = 0;
    std::string firstWrong;
};

// The next run on a disk after a power cut: it sets in order what it
// finds, then cannot write its own files (a full disk), so that only the
// repair shows. The pair must be whole, earlier or new; and the run after
// it, with room, puts its own pair in place.
void checkRepair(const Tree& cut, const Pair& earlier, const Pair& later, Checked& checked,
                 const std::string& what, std::vector<Disk>* repairs = nullptr)
{
    ++checked.states;
    Disk disk(cut);
    SimRun next{&disk};
    next.failWrite = "a";
    const ReplaceResult failed = runOn(next, kThird);
    const std::string pair = pairIn(disk.now);
    std::string fault;
    if (failed.outcome != ReplaceOutcome::unchanged || failed.subject != Subject::file) {
        fault = "the repair failed";
    } else if (pair != pairText(earlier) && pair != pairText(later)) {
        fault = "repaired to " + pair;
    } else if (!onlyTheLockLeft(disk.now)) {
        fault = "left " + disk.now.text();
    }
    if (repairs != nullptr) {
        repairs->push_back(disk);
    }
    Disk after(disk.now);
    SimRun last{&after};
    if (fault.empty() && (runOn(last, kThird).outcome != ReplaceOutcome::replaced ||
                          pairIn(after.now) != pairText(kThird))) {
        fault = "the run after could not replace the pair: " + after.now.text();
    }
    if (!fault.empty()) {
        if (checked.wrong++ == 0) {
            checked.firstWrong = what + ": " + cut.text() + ": " + fault;
        }
    }
}

// Cuts the power at every step of a run's log, in every way the model
// allows, and checks the repair of each state; under the conservative
// model the repair is cut in turn at each of its steps.
Checked cutEverywhere(const Disk& run, const Pair& earlier, const Pair& later, Model model)
{
    Checked checked;
    std::map<std::string, Tree> trees;
    std::set<std::string> states;
    for (std::size_t count = 0; count <= run.log.size(); ++count) {
        for (const std::string& state : statesAfterCut(run, count, model, trees)) {
            states.insert(state);
        }
    }
    std::vector<Disk> repairs;
    for (const std::string& state : states) {
        checkRepair(trees.at(state), earlier, later, checked, "cut", &repairs);
    }
    if (model == Model::ordered) {
        return checked;
    }
    std::set<std::string> again;
    std::map<std::string, Tree> repairTrees;
    for (const Disk& repair : repairs) {
        for (std::size_t count = 0; count <= repair.log.size(); ++count) {
            for (const std::string& state : statesAfterCut(repair, count, model, repairTrees)) {
                again.insert(state);
            }
        }
    }
    for (const std::string& state : again) {
        checkRepair(repairTrees.at(state), earlier, later, checked, "repair cut");
    }
    return checked;
}

struct CrashCase {
    const char* what;
    Pair earlier;
    bool privateDirectory;    // made by an earlier run
    std::string failInstall;  // the run's rename of this file fails
    ReplaceOutcome outcome;   // what the run itself ends with
};

TEST(PowerCut, EveryStateTheDiskMayKeepRepairsToOneWholePair)
{
    const CrashCase cases[] = {
        {"first run in a directory", kOld, false, "", ReplaceOutcome::replaced},
        {"a later run", kOld, true, "", ReplaceOutcome::replaced},
        {"no earlier files", kNoPair, false, "", ReplaceOutcome::replaced},
        {"the first rename refused", kOld, true, "a", ReplaceOutcome::unchanged},
        {"the second rename refused", kOld, true, "b", ReplaceOutcome::pending},
    };
    for (const Model model : {Model::conservative, Model::ordered}) {
        for (const CrashCase& c : cases) {
            const std::string what =
                std::string(c.what) + (model == Model::ordered ? ", in order" : ", conservative");
            Disk disk(treeWith(c.earlier, c.privateDirectory));
            SimRun run{&disk};
            run.failInstall = c.failInstall;
            EXPECT_EQ(runOn(run, kNew).outcome, c.outcome) << what;
            const Checked checked = cutEverywhere(disk, c.earlier, kNew, model);
            EXPECT_EQ(checked.wrong, 0U)
                << what << ": " << checked.wrong << " of " << checked.states << " states, first "
                << checked.firstWrong;
            EXPECT_GT(checked.states, 10U) << what;
        }
    }
}

// A torn record reads as none, at every length; the whole one commits.
TEST(PowerCut, ACommitRecordCountsOnlyWhole)
{
    Disk disk(treeWith(kOld, true));
    SimRun run{&disk};
    run.failInstall = "a";
    // The record the run wrote, taken from its log.
    (void)runOn(run, kNew);
    std::string record;
    for (const Op& op : disk.log) {
        if (op.kind == OpKind::write && op.data.rfind("sunpath commit", 0) == 0) {
            record = op.data;
        }
    }
    ASSERT_FALSE(record.empty());
    for (std::size_t length = 0; length <= record.size(); ++length) {
        for (const bool flipped : {false, true}) {
            if (flipped && length == record.size()) {
                continue;
            }
            Tree tree = treeWith(kOld, true);
            const auto put = [&tree](const char* name, const std::string& bytes) {
                const int inode = 100 + static_cast<int>(tree.data.size());
                tree.hidden[name] = inode;
                tree.data[inode] = bytes;
            };
            put("a", kNew.a);
            put("b", kNew.b);
            std::string torn = record.substr(0, length);
            if (flipped) {
                torn = record;
                torn[length] = static_cast<char>(torn[length] ^ 0x01);
            }
            put("commit", torn);
            Disk next(tree);
            SimRun repair{&next};
            repair.failWrite = "a";
            (void)runOn(repair, kThird);
            const bool whole = length == record.size() && !flipped;
            EXPECT_EQ(pairIn(next.now), pairText(whole ? kNew : kOld))
                << "record of " << length << " bytes" << (flipped ? ", one bit changed" : "");
        }
    }
}

// Two runs, each with a lock that works or without one, interleaved: the
// first takes some steps, the second some, then each goes to its end, in
// every such split. They never act on the files at once, and the pair is
// whole and the last replacer's.
TEST(TwoRuns, NeverActOnTheFilesAtOnce)
{
    // The steps of a lone run, to split at each.
    int steps = 0;
    {
        Disk disk(treeWith(kOld, false));
        Scheduler alone({});
        disk.scheduler = &alone;
        SimRun run{&disk};
        (void)runOn(run, kNew);
        steps = static_cast<int>(disk.events.size());
    }
    std::size_t schedules = 0;
    for (const bool firstWithoutLocks : {false, true}) {
        for (const bool secondWithoutLocks : {false, true}) {
            for (int first = 0; first <= steps; ++first) {
                for (int second = 1; second <= 16; ++second) {
                    ++schedules;
                    const std::string what =
                        std::string(firstWithoutLocks ? "without" : "with") + " locks, then " +
                        (secondWithoutLocks ? "without" : "with") + ", " + std::to_string(first) +
                        " steps, " + std::to_string(second) + " steps";
                    Disk disk(treeWith(kOld, false));
                    Scheduler scheduler({{0, first}, {1, second}});
                    disk.scheduler = &scheduler;
                    SimRun runs[2] = {{&disk, 0, firstWithoutLocks},
                                      {&disk, 1, secondWithoutLocks}};
                    ReplaceResult results[2];
                    const Pair pairs[2] = {kNew, kOther};
                    const auto runAt = [&](int i) {
                        results[i] = runOn(runs[i], pairs[i], 100);
                        scheduler.finish(i);
                    };
                    std::thread other(runAt, 1);
                    runAt(0);
                    other.join();
                    // From its first act on the files to its last, a run
                    // is in; the two spans never meet.
                    int from[2] = {INT_MAX, INT_MAX};
                    int to[2] = {INT_MIN, INT_MIN};
                    for (std::size_t at = 0; at < disk.events.size(); ++at) {
                        const auto [run, event] = disk.events[at];
                        if (event == 'd') {
                            from[run] = std::min(from[run], static_cast<int>(at));
                            to[run] = static_cast<int>(at);
                        }
                    }
                    const bool apart = to[0] < from[1] || to[1] < from[0];
                    std::string trace;
                    for (const auto& [run, event] : disk.events) {
                        trace += std::to_string(run) + event + " ";
                    }
                    ASSERT_TRUE(apart) << what << ": in at once " << trace;
                    std::string expected = pairText(kOld);
                    int lastReplacer = -1;
                    for (int i = 0; i < 2; ++i) {
                        ASSERT_TRUE(results[i].outcome == ReplaceOutcome::replaced ||
                                    (results[i].outcome == ReplaceOutcome::unchanged &&
                                     results[i].problem == Problem::busy))
                            << what << ": run " << i;
                        if (results[i].outcome == ReplaceOutcome::replaced &&
                            (lastReplacer < 0 || to[i] > to[lastReplacer])) {
                            lastReplacer = i;
                        }
                    }
                    if (lastReplacer >= 0) {
                        expected = pairText(pairs[lastReplacer]);
                    }
                    ASSERT_EQ(pairIn(disk.now), expected) << what;
                    ASSERT_TRUE(onlyTheLockLeft(disk.now)) << what << ": " << disk.now.text();
                }
            }
        }
    }
    EXPECT_GT(schedules, 1000U);
}

}  // namespace
