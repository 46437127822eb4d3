// The file layer against whatever stands at a name: what opens for reading, for
// appending and as a new file, and what a replacement leaves there.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "files/file.h"
#include "tests/unit/maker_fixture.h"
#include "tests/unit/temp_file.h"

namespace fs = std::filesystem;

namespace {

// Runs `open` on `path`; should it wait (on a FIFO that has no other end), the wait
// is ended after ten seconds, so that the test fails instead of hanging.
bool WaitedToOpen([[maybe_unused]] const fs::path& path, const std::function<void()>& open)
{
    std::mutex mutex;
    std::condition_variable done;
    bool opened = false;
    bool waited = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (done.wait_for(lock, std::chrono::seconds(10), [&] { return opened; }))
            return;
        waited = true;
#ifndef _WIN32
        // Both ends at once: whoever waits for the other end goes on.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
#endif
    });
    open();
    {
        std::lock_guard<std::mutex> lock(mutex);
        opened = true;
    }
    done.notify_one();
    watchdog.join();
    return waited;
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// What stands at the name, and what each opening and a replacement make of it.
struct StandsThere {
    const char* what;
    // Puts it there beside `root`'s other files; false when a test cannot have it here.
    std::function<bool(const fs::path& name, const fs::path& root)> make;
    bool reads;     // opens for reading, with its bytes
    bool nothing;   // else: whether the error says that nothing has the name
    bool appends;   // opens for appending (links are not followed)
    bool creates;   // opens as a new file
    bool replaced;  // a replacement takes its place
};

bool Write(const fs::path& name, const fs::path&)
{
    WriteFile(name, "bytes");
    return true;
}

const StandsThere kCases[] = {
    {"a regular file", Write, true, false, true, false, true},
    {"a folder", [](const fs::path& name, const fs::path&) { return fs::create_directory(name); }, false, false, false,
     false, false},
    {"nothing", [](const fs::path&, const fs::path&) { return true; }, false, true, false, true, true},
    {"nothing, in a folder that is not there", nullptr, false, true, false, false, false},
#ifndef _WIN32
    {"a link to a file",
     [](const fs::path& name, const fs::path& root) {
         WriteFile(root / "target", "bytes");
         fs::create_symlink(root / "target", name);
         return true;
     },
     true, false, false, false, true},
    {"a link to nothing",
     [](const fs::path& name, const fs::path& root) {
         fs::create_symlink(root / "nowhere", name);
         return true;
     },
     false, true, false, false, true},
    {"a FIFO without a writer", [](const fs::path& name, const fs::path&) { return mkfifo(name.c_str(), 0644) == 0; },
     false, false, false, false, true},
    {"a link to a device",
     [](const fs::path& name, const fs::path&) {
         fs::create_symlink("/dev/null", name);
         return true;
     },
     false, false, false, false, true},
    {"a file its user may not read",
     [](const fs::path& name, const fs::path& root) {
         Write(name, root);
         fs::permissions(name, fs::perms::none);
         return geteuid() != 0;  // root reads every file: the tests run as another user too
     },
     false, false, false, false, true},
#endif
};

class WhatStandsAtAName : public ScratchFolderTest {};

TEST_F(WhatStandsAtAName, OpensOnlyRegularFilesWithoutWaitingAndReplacesWhatItMay)
{
    for (const StandsThere& c : kCases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = m_root / "folder";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path name = c.make != nullptr ? folder / "name" : folder / "missing" / "name";
        if (c.make != nullptr && !c.make(name, folder)) {
            std::cout << "passed over here: " << c.what << "\n";
            continue;
        }
        const fs::file_type type = fs::symlink_status(name).type();
        const std::set<std::string> before = Names(folder);

        std::error_code ec;
        File file;
        EXPECT_FALSE(WaitedToOpen(name, [&] { file = File::OpenForReading(name, ec); }));
        EXPECT_EQ(file.IsOpen(), c.reads) << ec.message();
        if (c.reads) {
            EXPECT_EQ(file.Size(), 5u);
            EXPECT_EQ(file.ReadAll(), "bytes");
        } else {
            EXPECT_EQ(NothingThere(ec), c.nothing) << ec.message();
        }
        file = File();

        ec.clear();
        EXPECT_FALSE(WaitedToOpen(name, [&] { file = File::OpenForAppending(name, ec); }));
        EXPECT_EQ(file.IsOpen(), c.appends) << ec.message();
        if (file.IsOpen()) {
            EXPECT_TRUE(file.Write("+", ec));
            EXPECT_TRUE(file.Close(ec));
            EXPECT_EQ(ReadFile(name), "bytes+");
            WriteFile(name, "bytes");
        }
        EXPECT_EQ(fs::symlink_status(name).type(), type);
        if (fs::exists(folder / "target")) {
            EXPECT_EQ(ReadFile(folder / "target"), "bytes");  // not written through the link
        }

        ec.clear();
        EXPECT_FALSE(WaitedToOpen(name, [&] { file = File::CreateNew(name, ec); }));
        EXPECT_EQ(file.IsOpen(), c.creates) << ec.message();
        if (file.IsOpen()) {
            EXPECT_TRUE(file.Close(ec));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
            fs::remove(name);
        } else if (type != fs::file_type::not_found) {
            EXPECT_EQ(ec, std::errc::file_exists) << ec.message();
            EXPECT_EQ(fs::symlink_status(name).type(), type);
        }

        ec.clear();
        {
            Replacement replacement;
            const bool replaced = replacement.Begin(name, ec) && replacement.Write("new", ec) &&
                                  replacement.Finish(ec) && replacement.Replace(ec);
            EXPECT_EQ(replaced, c.replaced) << ec.message();
        }
        if (c.replaced) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
            EXPECT_EQ(ReadFile(name), "new");
        } else {
            EXPECT_EQ(fs::symlink_status(name).type(), type);
        }
        if (fs::exists(folder / "target")) {
            EXPECT_EQ(ReadFile(folder / "target"), "bytes");  // a link is replaced, not written through
        }
        // Whatever the outcome, nothing but the name itself is left of the new file.
        std::set<std::string> expected = before;
        if (c.replaced)
            expected.insert("name");
        EXPECT_EQ(Names(folder), expected);
    }
}

// An open file tells from its times whether its bytes are still those read: any
// write since shows, even of the same bytes; where the system cannot tell, it says not.
TEST(FileVersion, AnyWriteSinceTheVersionWasTakenShows)
{
    const fs::path folder = NewTempFolder("kivo-version-");
    const fs::path path = folder / "list";
    const struct Case {
        const char* what;
        std::function<void()> write;
        bool unchanged;
    } cases[] = {
        {"untouched", [] {}, true},
        {"the same bytes again", [&] { WriteFile(path, "bytes"); }, false},
        {"other bytes of the same size", [&] { WriteFile(path, "BYTES"); }, false},
        {"more bytes", [&] { WriteFile(path, "bytes and more"); }, false},
    };
    for (const Case& c : cases) {
        WriteFile(path, "bytes");
        std::error_code ec;
        const File file = File::OpenForReading(path, ec);
        ASSERT_TRUE(file.IsOpen()) << ec.message();
        // Once the clock has passed the file's last change (a tick of the system's
        // clock), so that a write now takes another time; as if taken seconds after it.
        File::Version version = file.CurrentVersion();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (version.takenAt != 0 && version.changed >= version.takenAt && std::chrono::steady_clock::now() < deadline)
            version = file.CurrentVersion();
        if (version.takenAt != 0)
            version.takenAt = version.changed + int64_t{3} * 1000000000;
        c.write();
#ifdef _WIN32
        EXPECT_FALSE(file.Unchanged(version)) << c.what;
#else
        EXPECT_EQ(file.Unchanged(version), c.unchanged) << c.what;
#endif
    }
    // Taken within two seconds of the file's last change, a version cannot vouch for it.
    {
        WriteFile(path, "bytes");
        std::error_code ec;
        const File file = File::OpenForReading(path, ec);
        File::Version version = file.CurrentVersion();
        version.takenAt = version.changed + int64_t{1} * 1000000000;
        EXPECT_FALSE(file.Unchanged(version));
    }
    fs::remove_all(folder);
}

}  // namespace
