/*
 * Exercises the file, JSON and digest helpers against the real file system and real processes.
 * Each storage test works in its own randomly named folder under the temporary directory and
 * removes it as its last step. The lock test forks children, because a lock's behaviour between
 * processes and after a kill cannot be seen from one process.
 */
#include "engine/crypto.hpp"
#include "engine/json_util.hpp"
#include "engine/storage.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zatra;

TEST(Storage, AtomicWriteReplacesAndKeepsMode) {
    auto dir = fs::temp_directory_path() / ("zatra-storage-" + random_hex(6));
    fs::create_directories(dir);
    auto f = dir / "a.save";
    std::string err;
    ASSERT_TRUE(write_file_atomic(f, "one", &err, 0600)) << err;
    ASSERT_TRUE(write_file_atomic(f, "two", &err, 0600)) << err;
    EXPECT_EQ(read_file(f).value(), "two");
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the target is left: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // A missing parent folder is reported as an error, not created.
    EXPECT_FALSE(write_file_atomic(dir / "missing" / "x", "z", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(read_file(dir / "nope").has_value());
    // The file holds three bytes, so a limit of 2 gives no value at all rather than a shortened
    // text.
    EXPECT_FALSE(read_file(f, 2).has_value());  // over the size limit
    fs::remove_all(dir);
}

TEST(JsonUtil, DefensiveReadersNeverThrow) {
    auto j = parse_json(R"({"n": 3, "f": 2.0, "half": 2.5, "s": "x", "b": true, "o": {}, "a": [1]})").value();
    EXPECT_EQ(json_int(j, "n"), 3);
    EXPECT_EQ(json_int(j, "f"), 2);
    // A float counts as an integer only when it has no fraction: 2.0 reads as 2, while 2.5 falls
    // back to the default.
    EXPECT_EQ(json_int(j, "half", -1), -1);
    EXPECT_EQ(json_int(j, "s", -1), -1);
    EXPECT_EQ(json_string(j, "n", "d"), "d");
    EXPECT_TRUE(json_bool(j, "b"));
    EXPECT_TRUE(json_object(j, "a").empty());
    EXPECT_EQ(json_array(j, "a").size(), 1u);
    EXPECT_EQ(json_int(Json::array(), "n", 9), 9);
    std::string err;
    EXPECT_FALSE(parse_json("{bad", &err).has_value());
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(parse_json("\"\xff\"").has_value());  // invalid UTF-8
}

TEST(Crypto, DigestsAndRandomHex) {
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    auto a = random_hex(24);
    // Each byte becomes two hex digits, so 24 bytes give 48 characters.
    EXPECT_EQ(a.size(), 48u);
    EXPECT_NE(a, random_hex(24));
    EXPECT_TRUE(constant_time_equal("abc", "abc"));
    EXPECT_FALSE(constant_time_equal("abc", "abd"));
    EXPECT_FALSE(constant_time_equal("abc", "ab"));
}

TEST(Storage, TemporaryFilesOfAnInterruptedSaveAreRemovedAndNothingElse) {
    auto dir = fs::temp_directory_path() / ("zatra-storage-" + random_hex(6));
    fs::create_directories(dir);
    const auto target = dir / "a.save";
    ASSERT_TRUE(write_file_atomic(target, "kept"));
    // What a kill between creating the temporary file and renaming it leaves behind.
    std::string tmpl = (dir / ".a.save.XXXXXX").string();
    // mkstemp overwrites the six X characters inside tmpl, so tmpl holds the real file name for
    // the check further down.
    const int fd = ::mkstemp(tmpl.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct Case {
        const char* name;
        bool removed;
    };
    // A name qualifies only as a dot, the target's full name, another dot and exactly six
    // characters. The near misses break one part each, such as two or seven characters at the end,
    // or another target's name.
    const Case cases[] = {
        {".a.save.Zq81xP", true}, {".a.save.ab", false},    {".a.save.abcdefg", false}, {".b.save.Zq81xP", false},
        {"a.save.bad", false},    {"a.save.Zq81xP", false}, {".a.saveXZq81xP", false},
    };
    for (const auto& c : cases) ASSERT_TRUE(write_file_atomic(dir / c.name, "x"));
    // This name fits the pattern with its six final letters, but it is a directory and must
    // survive.
    fs::create_directories(dir / ".a.save.dirdir");
    // The two are the mkstemp file and the one case marked as removed.
    EXPECT_EQ(remove_stale_temp_files(target), 2);
    EXPECT_FALSE(fs::exists(tmpl));
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(dir / ".a.save.dirdir"));
    EXPECT_EQ(read_file(target).value(), "kept");
    fs::remove_all(dir);
}

TEST(Storage, AFileLockHasOneHolderAtATimeAndEndsWithItsProcess) {
    auto dir = fs::temp_directory_path() / ("zatra-storage-" + random_hex(6));
    fs::create_directories(dir);
    const auto path = dir / "x.lock";
    FileLock first;
    ASSERT_EQ(first.try_lock(path), FileLock::Result::LOCKED);
    EXPECT_EQ(FileLock::holder_pid(path), static_cast<long>(::getpid()));
    FileLock second;
    // A second object in the same process must be refused as well, so the lock cannot be one that
    // the system grants per process, as fcntl record locks are.
    EXPECT_EQ(second.try_lock(path), FileLock::Result::IN_USE);
    EXPECT_FALSE(second.held());
    // Another process is refused too.
    const pid_t other = ::fork();
    // The child reports through its exit code, since a failed expectation there would not reach
    // the parent. It leaves with _exit so that it does not run on into the rest of the test or the
    // parent's cleanup.
    if (other == 0) {
        FileLock l;
        ::_exit(l.try_lock(path) == FileLock::Result::IN_USE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    first.unlock();
    EXPECT_EQ(second.try_lock(path), FileLock::Result::LOCKED);
    second.unlock();
    // A holder that is killed leaves the lock free.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        FileLock l;
        const char ok = l.try_lock(path) == FileLock::Result::LOCKED ? 'y' : 'n';
        // The byte tells the parent that the lock attempt is over. Without it the parent could try
        // the lock before the child holds it.
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    EXPECT_EQ(got, 'y');
    EXPECT_EQ(first.try_lock(path), FileLock::Result::IN_USE);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, &status, 0);
    // waitpid has already returned, so the holder is gone and the attempt does not race with its
    // death.
    EXPECT_EQ(first.try_lock(path), FileLock::Result::LOCKED);
    ::close(ready[0]);
    ::close(ready[1]);
    std::string why;
    FileLock nowhere;
    EXPECT_EQ(nowhere.try_lock(dir / "missing" / "x.lock", &why), FileLock::Result::FAILED);
    EXPECT_FALSE(why.empty());
    fs::remove_all(dir);
}
