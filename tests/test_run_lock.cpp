// Runs that share a folder: the lock of the files a run writes, and what runs
// that ended left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/files.h"
#include "core/run_lock.h"
#include "output/series_writers.h"
#include "support/test_support.h"

namespace {

// The pid of a process that has ended (and been waited for).
long endedProcess() {
    // The child ends at once and is then reaped: until waitpid collects it, a zombie still
    // occupies the pid, and a lookup could take it for a running process.
    const pid_t child = ::fork();
    // _exit, not exit, so the child runs none of the atexit handlers and flushes none of the stdio
    // buffers it copied from the test program.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// first and last both belong to the run, so 0 to 9 and 9 to 20 overlap at series 9. With whole
// set, the caller still has to fill in wholeName.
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
    // Held to the end of the test. Both locks belong to one process, so the clash must be found
    // between two objects with the same pid.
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
            // A lock that is granted goes at the end of this try block, so the cases meet `first`
            // and not one another.
            const RunLock second(c.other, nullptr);
            EXPECT_FALSE(c.clashes) << c.what;
        } catch (const Error& e) {
            EXPECT_TRUE(c.clashes) << c.what << ": " << e.what();
            EXPECT_EQ(e.exitStatus(), 2);
            const std::string message = e.what();
            EXPECT_NE(message.find("series files GJ_"), std::string::npos) << message;
            EXPECT_NE(message.find("(process " + std::to_string(::getpid())), std::string::npos)
                << message;
        }
    }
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

    // What runs killed at once leave: their locks and temporary files. One
    // was this process's pid (pid 1 of a container, killed and started
    // again): its files are held by no one.
    const RunPlace here = RunPlace::here();
    const std::string dead = std::to_string(endedProcess());
    const std::string self = std::to_string(::getpid());
    // With this process's own host, boot and pid namespace, the pid in the lock's name is one that
    // can be looked up here.
    const std::string placed =
        "\nhost " + here.host + "\nboot " + here.boot + "\npidns " + here.pidNamespace + "\n";
    writeFile(dir.path() / ("GJ." + dead + "-0.lock"), "txt 0 9 0\n");  // an earlier version's
    // Its pid is alive, being this process, so a pid lookup alone would keep the file. It has to
    // go because nobody holds it.
    writeFile(dir.path() / ("GJ." + self + "-1a.lock"), "txt 0 9 0" + placed);
    // The name is the target file, the writer's pid, a number and .tmp. Series 3 and 5 fall in the
    // range taken below, series 12 does not.
    writeFile(dir.path() / ("GJ_3_rain.txt." + dead + ".17.tmp"), "half a file");
    writeFile(dir.path() / ("GJ_5_rain.txt." + self + ".18.tmp"), "half a file");
    // Another run's, outside this run's files: never this run's to judge.
    writeFile(dir.path() / ("GJ_12_rain.txt." + dead + ".19.tmp"), "another run's");
    writeFile(dir.path() / ("Other_3_rain.txt." + dead + ".20.tmp"), "another station's");
    {
        // Both stale locks claim txt 0 to 9, the range asked for here, so a throw would mean that
        // a dead run still counted.
        const RunLock lock(files(dir.path(), "txt", 0, 9), nullptr);  // no clash with the dead runs
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ("GJ." + dead + "-0.lock")));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ("GJ." + self + "-1a.lock")));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ("GJ_3_rain.txt." + dead + ".17.tmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ("GJ_5_rain.txt." + self + ".18.tmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ("GJ_12_rain.txt." + dead + ".19.tmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ("Other_3_rain.txt." + dead + ".20.tmp")));
}

// A process that holds the lock of `file` until it is destroyed, as a run in
// another container (whose pid this process cannot see) holds its files.
class Holder {
  public:
    // Two pipes order the two processes. The child takes the hold, then writes one byte to
    // `ready`; the parent waits for that byte, so the file is held by the time the constructor
    // returns. The file must exist already, as open gets no O_CREAT.
    explicit Holder(const std::filesystem::path& file) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release_), 0);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(release_[1]);  // the parent's end: its closing releases the child
            const int fd = ::open(file.c_str(), O_WRONLY);
            holdFile(fd);
            char c = 1;
            (void)!::write(ready[1], &c, 1);
            (void)!::read(release_[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    // Closing the last write end makes the child's read return 0 and the child exit; waiting
    // before closing would block for ever. After waitpid the hold is gone.
    ~Holder() {
        ::close(release_[1]);
        int status = 0;
        ::waitpid(child_, &status, 0);
        ::close(release_[0]);
    }

  private:
    pid_t child_ = -1;
    int release_[2] = {-1, -1};
};

TEST(RunLock, ALiveRunIsKnownByItsLockWhereItsPidCannotBeSeen) {
    TempDir dir;
    const RunPlace here = RunPlace::here();
    const std::string unseen = std::to_string(endedProcess());  // a pid this process sees ended
    // Host and boot are this machine's but the pid namespace differs, so a pid that looks ended
    // here proves nothing and the lock on the file itself has to decide.
    const std::string placed =
        "\nhost " + here.host + "\nboot " + here.boot + "\npidns pid:[another]\n";
    const std::filesystem::path lock = dir.path() / ("GJ." + unseen + "-7.lock");
    const std::filesystem::path temporary = dir.path() / ("GJ_0_rain.txt." + unseen + ".3.tmp");
    writeFile(lock, "txt 0 1 0" + placed);
    writeFile(temporary, "being written");
    // The second child inherits a copy of the first one's write end, so the first sees its pipe
    // close after the second has ended. Locals are destroyed in reverse order, which gives just
    // that; the other order would hang.
    const Holder holdsLock(lock);
    const Holder holdsTemporary(temporary);
    EXPECT_EQ(fileHolder(lock), FileHolder::held);
    EXPECT_EQ(fileHolder(dir.path() / "none"), FileHolder::unknown);

    // The next task of the job array: it runs, and leaves the live run's files.
    { const RunLock next(files(dir.path(), "txt", 100, 101), nullptr); }
    EXPECT_TRUE(std::filesystem::exists(lock));
    EXPECT_TRUE(std::filesystem::exists(temporary));
    // The same files: refused, naming the run.
    try {
        const RunLock same(files(dir.path(), "txt", 1, 1), nullptr);
        ADD_FAILURE() << "a run on the live run's files was not refused";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("(process " + unseen), std::string::npos) << e.what();
    }
    // A temporary file that a live writer holds survives even a cleaning of its own name.
    EXPECT_EQ(removeStaleTemporaries(dir.path(), [](std::string_view) { return true; }), 0);
    EXPECT_TRUE(std::filesystem::exists(temporary));
}

TEST(RunLock, AnotherHostsRunIsLeftAloneUntilNoRunCouldStillLive) {
    TempDir dir;
    const std::filesystem::path lock = dir.path() / "GJ.4242-9.lock";
    // With another host, boot and namespace, a pid lookup here says nothing about process 4242, so
    // its claim on series 0 to 9 stands.
    writeFile(lock, "txt 0 9 0\nhost node-17\nboot 0e6f-another-boot\npidns pid:[1]\n");
    try {
        const RunLock same(files(dir.path(), "txt", 5, 5), nullptr);
        ADD_FAILURE() << "a run on another host's files was not refused";
    } catch (const Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("(process 4242 on host node-17"), std::string::npos) << message;
        EXPECT_NE(message.find("remove its lock file"), std::string::npos) << message;
    }
    EXPECT_TRUE(std::filesystem::exists(lock));
    // The file's time is set one hour past the limit instead of waiting for it: age is what lets a
    // foreign lock be removed.
    std::filesystem::last_write_time(lock, std::filesystem::file_time_type::clock::now() -
                                               kForeignLockLife - std::chrono::hours(1));
    { const RunLock same(files(dir.path(), "txt", 5, 5), nullptr); }
    EXPECT_FALSE(std::filesystem::exists(lock)) << "older than any run's life";
}

TEST(RunLock, JobArrayTasksInNetcdfWriteFilesOfTheirOwn) {
    // The arguments are the code, the first series and the number of series: 2 and 2 give 2-3, 7
    // and 1 give 7-7. Starting at series 0 gives the plain name.
    EXPECT_EQ(netcdfFileName("GJ", 0, 2), "GJ_rain.nc");
    EXPECT_EQ(netcdfFileName("GJ", 2, 2), "GJ_2-3_rain.nc");
    EXPECT_EQ(netcdfFileName("GJ", 7, 1), "GJ_7-7_rain.nc");
    TempDir dir;
    const auto netcdf = [&](int first, int last) {
        RunFiles f = files(dir.path(), "nc", first, last, true);
        f.wholeName = netcdfFileName("GJ", first, last - first + 1);
        return f;
    };
    const RunLock task0(netcdf(0, 1), nullptr);
    const RunLock task1(netcdf(2, 3), nullptr);
    // Series 0 to 3 start at 0 and so get the plain name, which task0 holds.
    EXPECT_THROW(RunLock(netcdf(0, 3), nullptr), Error) << "GJ_rain.nc again";
    EXPECT_THROW(RunLock(netcdf(2, 3), nullptr), Error) << "GJ_2-3_rain.nc again";
}

TEST(TemporaryFiles, TheirNamesSayWhoseTheyAre) {
    const std::filesystem::path name = temporaryNameFor("out/GJ_0_rain.txt");
    // The owner is the pid read from the name; 0 stands for a name that is no temporary of the
    // given target.
    EXPECT_EQ(temporaryOwner(name.filename().string(), "GJ_0_rain.txt"), ::getpid());
    EXPECT_EQ(temporaryOwner("GJ_0_rain.txt.12.34.tmp", "GJ_0_rain.txt"), 12);
    // One defect apiece: no numbers, a single number, a pid that is not a number, the wrong
    // ending, another target.
    for (const char* other : {"GJ_0_rain.txt.tmp", "GJ_0_rain.txt.12.tmp", "GJ_0_rain.txt.x.3.tmp",
                              "GJ_0_rain.txt.12.34.txt", "GJ_1_rain.txt.12.34.tmp"})
        EXPECT_EQ(temporaryOwner(other, "GJ_0_rain.txt"), 0) << other;
}

}  // namespace
