// Runs that share a folder: the lock of the files a run writes, and what runs
// that ended left behind.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/files.h"
#include "core/run_lock.h"
#include "support/test_support.h"

namespace {

// The pid of a process that has ended (and been waited for).
long endedProcess() {
    const pid_t child = ::fork();
    // The child leaves through _exit, so it runs no exit handlers and does not flush output
    // buffers copied from the test process, which would print pending test output twice.
    if (child == 0) ::_exit(0);
    // Until it is waited for, an ended child keeps its pid as a zombie and would still look alive
    // to a check such as kill(pid, 0).
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Both ends of the range count: 0 to 9 meets 9 to 20 in series 9, but leaves 10 to 19 free.
RunFiles files(const std::filesystem::path& dir, const char* kind, int first, int last,
               bool whole = false) {
    RunFiles f;
    f.dir = dir;
    f.code = "GJ";
    f.kind = kind;
    f.first = first;
    f.last = last;
    f.wholeRun = whole;
    return f;
}

TEST(RunLock, ASecondRunOnTheSameFilesStopsNamingTheFirst) {
    TempDir dir;
    // Held to the end of the test, so each later lock is tried against it.
    const RunLock first(files(dir.path(), "txt", 0, 9), nullptr);
    struct Case {
        const char* what;
        RunFiles other;
        bool clashes;
    };
    const Case cases[] = {
        {"the same series", files(dir.path(), "txt", 0, 9), true},
        {"one series in common", files(dir.path(), "txt", 9, 20), true},
        {"the next series, as a job array's next task", files(dir.path(), "txt", 10, 19), false},
        {"the same series in another format", files(dir.path(), "csv", 0, 9), false},
    };
    for (const Case& c : cases) {
        try {
            // A lock that is granted goes at the end of the try block, before the next case, so
            // the cases cannot clash with each other.
            const RunLock second(c.other, nullptr);
            EXPECT_FALSE(c.clashes) << c.what;
        } catch (const Error& e) {
            EXPECT_TRUE(c.clashes) << c.what << ": " << e.what();
            EXPECT_EQ(e.exitStatus(), 2);
            const std::string message = e.what();
            EXPECT_NE(message.find("series files GJ_"), std::string::npos) << message;
            // Both locks belong to this process, so the holder named in the message must carry the
            // test's own pid.
            EXPECT_NE(message.find("(process " + std::to_string(::getpid())), std::string::npos)
                << message;
        }
    }
    // One file for a whole run: any two runs of it clash.
    const RunLock netcdf(files(dir.path(), "nc", 0, 0, true), nullptr);
    // Series 0 and 5 do not overlap; the clash comes from wholeRun alone.
    EXPECT_THROW(RunLock(files(dir.path(), "nc", 5, 5, true), nullptr), Error);
}

TEST(RunLock, TheLockGoesWithTheRunAndDeadRunsLeaveNothingBehind) {
    TempDir dir;
    {
        const RunLock lock(files(dir.path(), "txt", 0, 0), nullptr);
        int locks = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            locks += entry.path().extension() == ".lock" ? 1 : 0;
        EXPECT_EQ(locks, 1);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the lock goes when the run ends";

    // What a run killed at once leaves: its lock and a temporary file.
    const std::string dead = std::to_string(endedProcess());
    const std::string alive = std::to_string(::getpid());
    writeFile(dir.path() / ("GJ." + dead + "-0.lock"), "txt 0 9 0\n");
    // The three temporary files differ in owner or station code: only the one that has both a dead
    // owner and the code GJ may be removed.
    writeFile(dir.path() / ("GJ_3_rain.txt." + dead + ".17.tmp"), "half a file");
    writeFile(dir.path() / ("GJ_4_rain.txt." + alive + ".18.tmp"), "being written");
    writeFile(dir.path() / ("Other_3_rain.txt." + dead + ".19.tmp"), "another station's");
    {
        // Taking the lock and letting it go at once is enough to trigger the clean-up; the checks
        // come after both steps.
        const RunLock lock(files(dir.path(), "txt", 0, 9), nullptr);  // no clash with the dead run
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ("GJ." + dead + "-0.lock")));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ("GJ_3_rain.txt." + dead + ".17.tmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ("GJ_4_rain.txt." + alive + ".18.tmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ("Other_3_rain.txt." + dead + ".19.tmp")));
}

TEST(TemporaryFiles, TheirNamesSayWhoseTheyAre) {
    const std::filesystem::path name = temporaryNameFor("out/GJ_0_rain.txt");
    // Only the file name is passed, without the folder "out", because the owner is read from what
    // follows the final file's name.
    EXPECT_EQ(temporaryOwner(name.filename().string(), "GJ_0_rain.txt"), ::getpid());
    EXPECT_EQ(temporaryOwner("GJ_0_rain.txt.12.34.tmp", "GJ_0_rain.txt"), 12);
    // The answer is 0 unless the whole pattern fits. These lack both numbers, lack one, have a pid
    // that is no number, end wrongly, or belong to another series.
    for (const char* other : {"GJ_0_rain.txt.tmp", "GJ_0_rain.txt.12.tmp", "GJ_0_rain.txt.x.3.tmp",
                              "GJ_0_rain.txt.12.34.txt", "GJ_1_rain.txt.12.34.tmp"})
        EXPECT_EQ(temporaryOwner(other, "GJ_0_rain.txt"), 0) << other;
}

}  // namespace
